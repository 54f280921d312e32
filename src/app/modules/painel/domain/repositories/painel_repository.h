#pragma once

#include "app/modules/painel/infra/model/response_painel.h"
#include "app/shared/errors/failure.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <expected>

namespace velquor {

class PainelRepository : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // Never fails: every error comes back as a Failure.
  virtual QCoro::Task<std::expected<ResponsePainel, Failure>> buscarSenhas() = 0;
};

}  // namespace velquor
