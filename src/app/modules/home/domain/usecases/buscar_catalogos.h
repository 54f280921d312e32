/*
 * Abstract use case that fetches one company's catalogs; call resolves to either a
 * ResponseCatalogos or a Failure for the caller to branch on.
 */
#pragma once

#include "app/modules/home/infra/model/response_catalogos.h"
#include "app/shared/errors/failure.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <expected>

namespace velquor {

class BuscarCatalogos : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual QCoro::Task<std::expected<ResponseCatalogos, Failure>> call(qint64 empresaId) = 0;
};

}  // namespace velquor
