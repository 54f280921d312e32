/*
 * The repository implementation: each fetch goes to a painel::Datasource, and the .cpp wraps that
 * call in guarded to produce the Failure-or-response result.
 */
#pragma once

#include "app/modules/painel/domain/repositories/painel_repository.h"
#include "app/modules/painel/infra/datasource/datasource.h"

#include <memory>

namespace velquor {

class PainelRepositoryImpl : public PainelRepository {
  Q_OBJECT

 public:
  explicit PainelRepositoryImpl(std::shared_ptr<painel::Datasource> datasource, QObject* parent = nullptr)
      : PainelRepository(parent), datasource_(std::move(datasource)) {}

  QCoro::Task<std::expected<ResponsePainel, Failure>> buscarSenhas() override;

 private:
  std::shared_ptr<painel::Datasource> datasource_;
};

}  // namespace velquor
