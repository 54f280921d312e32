#include "catalogo_service.h"

#include "app/shared/errors/http_error.h"

#ifndef VELQUOR_CATALOG_URL
#define VELQUOR_CATALOG_URL ""
#endif
#ifndef VELQUOR_CATALOG_CA_FILE
#define VELQUOR_CATALOG_CA_FILE ""
#endif

namespace velquor {

CatalogoService CatalogoService::fromBuild() {
  CatalogoService s{QStringLiteral(VELQUOR_CATALOG_URL), QStringLiteral(VELQUOR_CATALOG_CA_FILE)};
  if (qEnvironmentVariableIsSet("VELQUOR_CATALOG_URL")) s.baseUrl = qEnvironmentVariable("VELQUOR_CATALOG_URL");
  if (qEnvironmentVariableIsSet("VELQUOR_CATALOG_CA_FILE"))
    s.caFile = qEnvironmentVariable("VELQUOR_CATALOG_CA_FILE");
  return s;
}

QUrl CatalogoService::endpoint() const {
  // A build that names no service asks nobody, rather than a made-up host.
  if (baseUrl.isEmpty())
    throw HttpError(QStringLiteral("no catalog service address: build with VELQUOR_CATALOG_URL set"));
  QString base = baseUrl;
  if (base.endsWith(QLatin1Char('/'))) base.chop(1);
  const QUrl url(base + QLatin1String(kPath), QUrl::StrictMode);
  // The catalog list travels over the internet: never in the clear.
  if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
    throw HttpError(QStringLiteral("the catalog service address \"%1\" is not an https address").arg(baseUrl));
  return url;
}

}  // namespace velquor
