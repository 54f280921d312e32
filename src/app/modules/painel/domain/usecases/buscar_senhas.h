/*
 * The use case for fetching the panel's ticket list; it returns the response or a Failure.
 */
#pragma once

#include "app/modules/painel/infra/model/response_painel.h"
#include "app/shared/errors/failure.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <expected>

namespace velquor {

class BuscarSenhas : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual QCoro::Task<std::expected<ResponsePainel, Failure>> call() = 0;
};

}  // namespace velquor
