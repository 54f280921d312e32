#pragma once

#include "app/shared/json/json.h"
#include "app/shared/models/catalogo.h"

#include <QList>
#include <QString>

#include <optional>

namespace velquor {

// One answer of the catalog service; its status stands at the top level.
struct ResponseCatalogos {
  std::optional<qint64> codigoRetorno;
  std::optional<QString> mensagem;
  std::optional<QList<Catalogo>> catalogos;  // absent differs from empty

  static ResponseCatalogos fromJson(const Json& json);  // throws JsonReadError
  Json toJson() const;
  bool operator==(const ResponseCatalogos&) const = default;
};

}  // namespace velquor
