/*
 * Implements the configuration repository over a shared datasource, handing the ip and port
 * straight through and turning the datasource's exceptions into Failure values.
 */
#pragma once

#include "app/modules/config/domain/repositories/config_repository.h"
#include "app/modules/config/infra/datasource/datasource.h"

#include <memory>

namespace velquor {

class ConfiguracaoRepositoryImpl : public ConfiguracaoRepository {
  Q_OBJECT

 public:
  explicit ConfiguracaoRepositoryImpl(std::shared_ptr<config::Datasource> datasource, QObject* parent = nullptr)
      : ConfiguracaoRepository(parent), datasource_(std::move(datasource)) {}

  QCoro::Task<std::expected<ResponseConfig, Failure>> getConfig(QString ip, QString porta) override;

 private:
  std::shared_ptr<config::Datasource> datasource_;
};

}  // namespace velquor
