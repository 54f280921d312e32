/*
 * Abstract use case fetching the last quantidade tickets of the keypad's history, yielding the
 * answer or a Failure.
 */
#pragma once

#include "app/modules/teclado/infra/model/response_teclado.h"
#include "app/shared/errors/failure.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <expected>

namespace velquor {

class BuscarHistorico : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual QCoro::Task<std::expected<ResponseTeclado, Failure>> call(int quantidade) = 0;
};

}  // namespace velquor
