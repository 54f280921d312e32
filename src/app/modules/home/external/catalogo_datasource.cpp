/*
 * Posts a company identifier as JSON to the catalog service and parses the answer into a
 * ResponseCatalogos. The constructor reads the extra authorities from the PEM file once. Every
 * request then builds its TLS settings from the defaults, demands peer verification and adds those
 * authorities.
 */
#include "catalogo_datasource.h"

#include "app/core/http_client.h"
#include "app/core/logging.h"
#include "app/shared/json/answer.h"

#include <QDebug>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>

namespace velquor {

CatalogoDatasource::CatalogoDatasource(std::shared_ptr<HttpClient> http, CatalogoService service,
                                       QObject* parent)
    : home::Datasource(parent), http_(std::move(http)), service_(std::move(service)) {
  if (!service_.caFile.isEmpty()) {
    extraAuthorities_ = QSslCertificate::fromPath(service_.caFile, QSsl::Pem);
    if (extraAuthorities_.isEmpty())
      qCWarning(lcHttp).noquote() << "CatalogoDatasource: no certificate in" << service_.caFile
                           << "- only the system's authorities are trusted";
  }
}

QCoro::Task<ResponseCatalogos> CatalogoDatasource::getCatalogos(qint64 empresaId) {
  // endpoint() throws for an empty or non-https address, so such a build fails here before
  // anything is sent.
  QNetworkRequest request(service_.endpoint());
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  // The authorities are added to the default set rather than replacing it, so the system's own
  // authorities still apply.
  if (!extraAuthorities_.isEmpty()) tls.addCaCertificates(extraAuthorities_);
  request.setSslConfiguration(tls);

  Json body = Json::object();
  body.insert(QStringLiteral("EmpresaId"), empresaId);
  const HttpResponse response = co_await http_->postJson(request, body.serialize(), requestLimitMs_);
  co_return ResponseCatalogos::fromJson(answerObject(response));
}

}  // namespace velquor
