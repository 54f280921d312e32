#pragma once

#include "app/modules/teclado/infra/model/response_teclado.h"
#include "app/shared/models/mensagem.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace velquor::teclado {

// The ticket server's operations for the keypad.
class Datasource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // All throw on any failure of the exchange.
  virtual QCoro::Task<Mensagem> addSenha(QString senha, qint64 catalogoId) = 0;
  virtual QCoro::Task<Mensagem> removeSenha(qint64 senhaPainelId) = 0;
  virtual QCoro::Task<ResponseTeclado> buscarHistorico(int quantidade) = 0;
};

}  // namespace velquor::teclado
