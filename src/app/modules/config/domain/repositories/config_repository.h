#pragma once

#include "app/modules/config/infra/model/response_config.h"
#include "app/shared/errors/failure.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <expected>

namespace velquor {

class ConfiguracaoRepository : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // Never fails: every error comes back as a Failure.
  virtual QCoro::Task<std::expected<ResponseConfig, Failure>> getConfig(QString ip, QString porta) = 0;
};

}  // namespace velquor
