#pragma once

#include "app/modules/painel/infra/model/response_painel.h"

#include <QObject>

#include <qcoro/qcorotask.h>

namespace velquor::painel {

// The ticket server's list of called tickets.
class Datasource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // Throws on any failure of the exchange.
  virtual QCoro::Task<ResponsePainel> buscarSenhas() = 0;
};

}  // namespace velquor::painel
