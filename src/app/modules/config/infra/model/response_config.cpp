/*
 * Maps the whole configuration answer to and from JSON. A missing Mensagem or Configuracao object
 * leaves that field empty, and toJson omits empty parts instead of writing null, unlike
 * Configuracao's own fields.
 */
#include "response_config.h"

#include "app/shared/json/record_reader.h"

namespace velquor {

ResponseConfig ResponseConfig::fromJson(const Json& json) {
  const RecordReader r(json, "ResponseConfig");
  ResponseConfig out;
  if (const Json* m = r.optionalObject(u"Mensagem")) out.mensagem = Mensagem::fromJson(*m);
  if (const Json* c = r.optionalObject(u"Configuracao")) out.configuracao = Configuracao::fromJson(*c);
  return out;
}

Json ResponseConfig::toJson() const {
  Json o = Json::object();
  if (mensagem) o.insert(QStringLiteral("Mensagem"), mensagem->toJson());
  if (configuracao) o.insert(QStringLiteral("Configuracao"), configuracao->toJson());
  return o;
}

}  // namespace velquor
