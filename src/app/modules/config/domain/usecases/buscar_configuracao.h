/*
 * Declares the use case that fetches the ticket server's panel configuration for an address the
 * caller gives, returning the answer or a Failure from a coroutine.
 */
#pragma once

#include "app/modules/config/infra/model/response_config.h"
#include "app/shared/errors/failure.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <expected>

namespace velquor {

class BuscarConfiguracoes : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual QCoro::Task<std::expected<ResponseConfig, Failure>> call(QString ip, QString porta) = 0;
};

}  // namespace velquor
