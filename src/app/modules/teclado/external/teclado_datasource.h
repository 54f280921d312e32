/*
 * Implements teclado::Datasource over an HTTP client and a local storage holding the server's
 * address. Both are shared pointers kept for the object's lifetime and dereferenced on every call,
 * so neither may be null.
 */
#pragma once

#include "app/modules/teclado/infra/datasource/datasource.h"

#include <memory>

namespace velquor {

class HttpClient;
class ILocalStorage;

class TecladoDatasource : public teclado::Datasource {
  Q_OBJECT

 public:
  TecladoDatasource(std::shared_ptr<HttpClient> http, std::shared_ptr<ILocalStorage> storage,
                    QObject* parent = nullptr)
      : teclado::Datasource(parent), http_(std::move(http)), storage_(std::move(storage)) {}

  // The ticket exactly as typed, and the catalog (0 without catalogs).
  QCoro::Task<Mensagem> addSenha(QString senha, qint64 catalogoId) override;
  QCoro::Task<Mensagem> removeSenha(qint64 senhaPainelId) override;
  QCoro::Task<ResponseTeclado> buscarHistorico(int quantidade) override;

 private:
  std::shared_ptr<HttpClient> http_;
  std::shared_ptr<ILocalStorage> storage_;
};

}  // namespace velquor
