/*
 * Converts the catalog service's answer between Json and ResponseCatalogos, keeping an absent
 * Catalogos list apart from an empty one in both directions.
 */
#include "response_catalogos.h"

#include "app/shared/json/record_reader.h"

namespace velquor {

ResponseCatalogos ResponseCatalogos::fromJson(const Json& json) {
  const RecordReader r(json, "ResponseCatalogos");
  ResponseCatalogos out;
  out.codigoRetorno = r.optionalInteger(u"CodigoRetorno");
  out.mensagem = r.optionalText(u"Mensagem");
  // A missing Catalogos key leaves the list unset, while an empty array sets an empty list.
  if (const Json* list = r.optionalArray(u"Catalogos")) {
    out.catalogos.emplace();
    for (const Json& item : list->items()) out.catalogos->append(Catalogo::fromJson(item));
  }
  return out;
}

Json ResponseCatalogos::toJson() const {
  Json o = Json::object();
  // Unset status fields are still written, as a default Json value, whereas an unset list leaves
  // its key out.
  o.insert(QStringLiteral("CodigoRetorno"), codigoRetorno ? Json(*codigoRetorno) : Json());
  o.insert(QStringLiteral("Mensagem"), mensagem ? Json(*mensagem) : Json());
  if (catalogos) {
    Json list = Json::array();
    for (const Catalogo& c : *catalogos) list.append(c.toJson());
    o.insert(QStringLiteral("Catalogos"), std::move(list));
  }
  return o;
}

}  // namespace velquor
