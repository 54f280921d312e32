/*
 * The concrete panel data source. It combines an HTTP client, the settings store that holds the
 * server address, and an optional AguardaSenhas that receives each list answer.
 */
#pragma once

#include "app/modules/painel/infra/datasource/datasource.h"

#include <memory>

namespace velquor {

class AguardaSenhas;
class HttpClient;
class ILocalStorage;

class PainelDatasource : public painel::Datasource {
  Q_OBJECT

 public:
  PainelDatasource(std::shared_ptr<HttpClient> http, std::shared_ptr<ILocalStorage> storage,
                   std::shared_ptr<AguardaSenhas> aguarda = nullptr, QObject* parent = nullptr)
      : painel::Datasource(parent), http_(std::move(http)), storage_(std::move(storage)), aguarda_(std::move(aguarda)) {}

  // The address is read from the settings on every poll.
  QCoro::Task<ResponsePainel> buscarSenhas() override;

 private:
  std::shared_ptr<HttpClient> http_;
  std::shared_ptr<ILocalStorage> storage_;
  // May be null; then answers are not registered and no change offer is followed.
  std::shared_ptr<AguardaSenhas> aguarda_;
};

}  // namespace velquor
