#pragma once

#include "app/modules/config/infra/model/response_config.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace velquor::config {

// The ticket server's configuration, at an address the caller gives.
class Datasource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // Throws on any failure of the exchange.
  virtual QCoro::Task<ResponseConfig> getConfig(QString ip, QString porta) = 0;
};

}  // namespace velquor::config
