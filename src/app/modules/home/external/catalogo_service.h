#pragma once

#include <QString>
#include <QUrl>

namespace velquor {

// Where the catalog service lives and which extra certificate authority, if any,
// vouches for it. Both are fixed when building; VELQUOR_CATALOG_URL and
// VELQUOR_CATALOG_CA_FILE in the environment override them (tests, demos).
struct CatalogoService {
  static constexpr char kPath[] = "/scripts64/tavkindeliveryweb64.dll/listarcatalogos";

  QString baseUrl;
  QString caFile;  // PEM; empty: the system's authorities only

  static CatalogoService fromBuild();
  // Base address + path; throws HttpError unless it is an https address.
  // An empty base address (the default build) is no address at all.
  QUrl endpoint() const;
};

}  // namespace velquor
