/*
 * The keypad's server operations as the use cases see them: add a ticket to a catalog, remove one
 * by its panel id, and fetch recent history. Each is a coroutine yielding the answer or a Failure.
 */
#pragma once

#include "app/modules/teclado/infra/model/response_teclado.h"
#include "app/shared/errors/failure.h"
#include "app/shared/models/mensagem.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <expected>

namespace velquor {

class TecladoRepository : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // Never fail: every error comes back as a Failure.
  virtual QCoro::Task<std::expected<Mensagem, Failure>> addSenha(QString senha, qint64 catalogoId) = 0;
  virtual QCoro::Task<std::expected<Mensagem, Failure>> removeSenha(qint64 senhaPainelId) = 0;
  virtual QCoro::Task<std::expected<ResponseTeclado, Failure>> buscarHistorico(int quantidade) = 0;
};

}  // namespace velquor
