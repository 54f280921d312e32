#pragma once

#include "app/modules/home/infra/model/response_catalogos.h"

#include <QObject>

#include <qcoro/qcorotask.h>

namespace velquor::home {

// The catalog service, as the start screen's feature sees it.
class Datasource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // Throws on any failure of the exchange.
  virtual QCoro::Task<ResponseCatalogos> getCatalogos(qint64 empresaId) = 0;
};

}  // namespace velquor::home
