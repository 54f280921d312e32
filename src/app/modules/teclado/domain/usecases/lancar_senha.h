/*
 * Abstract use case sending a typed ticket for a catalog to the server, yielding its message or a
 * Failure.
 */
#pragma once

#include "app/shared/errors/failure.h"
#include "app/shared/models/mensagem.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <expected>

namespace velquor {

class LancarSenha : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual QCoro::Task<std::expected<Mensagem, Failure>> call(QString senha, qint64 catalogoId) = 0;
};

}  // namespace velquor
