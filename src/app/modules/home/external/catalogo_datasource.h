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

  // The catalog list is fetched over the internet while the start screen
  // waits: a request without a complete answer by then fails like a refused one.
  static constexpr int kRequestLimitMs = 30000;

  QCoro::Task<ResponseCatalogos> getCatalogos(qint64 empresaId) override;

  int requestLimitMs() const { return requestLimitMs_; }
  // Tests only: they cannot wait the full limit.
  void setRequestLimitMs(int ms) { requestLimitMs_ = ms; }

 private:
  std::shared_ptr<HttpClient> http_;
  CatalogoService service_;
  QList<QSslCertificate> extraAuthorities_;
  int requestLimitMs_ = kRequestLimitMs;
};

}  // namespace velquor
