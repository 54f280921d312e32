/*
 * Abstract use case removing a ticket from the panel by its id, yielding the server's message or a
 * Failure.
 */
#pragma once

#include "app/shared/errors/failure.h"
#include "app/shared/models/mensagem.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <expected>

namespace velquor {

class RetirarSenha : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual QCoro::Task<std::expected<Mensagem, Failure>> call(qint64 senhaPainelId) = 0;
};

}  // namespace velquor
