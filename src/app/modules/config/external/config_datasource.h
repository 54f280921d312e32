#pragma once

#include "app/modules/config/infra/datasource/datasource.h"

#include <memory>

namespace velquor {

class HttpClient;

class ConfigDatasource : public config::Datasource {
  Q_OBJECT

 public:
  explicit ConfigDatasource(std::shared_ptr<HttpClient> http, QObject* parent = nullptr)
      : config::Datasource(parent), http_(std::move(http)) {}

  // Takes the address as typed, so the settings screen can test values it has
  // not stored yet.
  QCoro::Task<ResponseConfig> getConfig(QString ip, QString porta) override;

 private:
  std::shared_ptr<HttpClient> http_;
};

}  // namespace velquor
