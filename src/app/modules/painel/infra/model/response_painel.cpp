/*
 * Converts the panel answer to and from JSON. Both keys are optional, and a missing key stays
 * missing in both directions. A present but empty "Senhas" array becomes an empty list, not a
 * missing one.
 */
#include "response_painel.h"

#include "app/shared/json/record_reader.h"

namespace velquor {

ResponsePainel ResponsePainel::fromJson(const Json& json) {
  const RecordReader r(json, "ResponsePainel");
  ResponsePainel out;
  if (const Json* m = r.optionalObject(u"Mensagem")) out.mensagem = Mensagem::fromJson(*m);
  if (const Json* list = r.optionalArray(u"Senhas")) {
    out.senhas.emplace();
    for (const Json& item : list->items()) out.senhas->append(Senha::fromJson(item));
  }
  return out;
}

Json ResponsePainel::toJson() const {
  Json o = Json::object();
  if (mensagem) o.insert(QStringLiteral("Mensagem"), mensagem->toJson());
  if (senhas) {
    Json list = Json::array();
    for (const Senha& s : *senhas) list.append(s.toJson());
    o.insert(QStringLiteral("Senhas"), std::move(list));
  }
  return o;
}

}  // namespace velquor
