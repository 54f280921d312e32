#pragma once

#include "app/modules/home/infra/datasource/datasource.h"
#include "catalogo_service.h"

#include <QList>
#include <QSslCertificate>

#include <memory>

namespace velquor {

class HttpClient;

// Asks the catalog service for a company's catalogs, over HTTPS with the
// certificate always verified.
class CatalogoDatasource : public home::Datasource {
  Q_OBJECT

 public:
  explicit CatalogoDatasource(std::shared_ptr<HttpClient> http,
                              CatalogoService service = CatalogoService::fromBuild(),
                              QObject* parent = nullptr);

  QCoro::Task<ResponseCatalogos> getCatalogos(qint64 empresaId) override;

 private:
  std::shared_ptr<HttpClient> http_;
  CatalogoService service_;
  QList<QSslCertificate> extraAuthorities_;
};

}  // namespace velquor
