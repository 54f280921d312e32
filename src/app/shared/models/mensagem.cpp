/*
 * Converts the status record of a server answer to and from JSON; a missing CodigoRetorno is
 * written as null, so both keys are always present.
 */
#include "mensagem.h"

#include "app/shared/json/record_reader.h"

namespace velquor {

Mensagem Mensagem::fromJson(const Json& json) {
  const RecordReader r(json, "Mensagem");
  Mensagem m;
  m.codigoRetorno = r.optionalInteger(u"CodigoRetorno");
  m.mensagem = r.text(u"Mensagem");
  return m;
}

Json Mensagem::toJson() const {
  Json o = Json::object();
  o.insert(QStringLiteral("CodigoRetorno"), codigoRetorno ? Json(*codigoRetorno) : Json());
  o.insert(QStringLiteral("Mensagem"), mensagem);
  return o;
}

}  // namespace velquor
