#pragma once

#include "app/modules/home/infra/model/response_catalogos.h"
#include "app/shared/errors/failure.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <expected>

namespace velquor {

class CatalogosRepository : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // Never fails: every error comes back as a Failure.
  virtual QCoro::Task<std::expected<ResponseCatalogos, Failure>> getCatalogos(qint64 empresaId) = 0;
};

}  // namespace velquor
