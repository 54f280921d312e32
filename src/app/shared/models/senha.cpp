/*
 * Converts a ticket to and from JSON, reading and formatting dates through RecordReader.
 */
#include "senha.h"

#include "app/shared/json/record_reader.h"

namespace velquor {

Senha Senha::fromJson(const Json& json) {
  const RecordReader r(json, "Senha");
  Senha s;
  s.senhaPainelId = r.optionalInteger(u"SenhaPainelId");
  s.senhaPainel = r.text(u"SenhaPainel");
  s.catalogoId = r.integer(u"CatalogoId");
  s.dataAdicao = r.dateTime(u"DataAdicao");
  s.dataExpiracao = r.dateTime(u"DataExpiracao");
  // The server sends "" for a ticket still open.
  const auto retirada = r.optionalText(u"DataRetirada");
  // "" and a missing field both leave dataRetirada absent; only non-empty text is read as a date.
  if (retirada && !retirada->isEmpty()) s.dataRetirada = r.dateTime(u"DataRetirada");
  return s;
}

Json Senha::toJson() const {
  Json o = Json::object();
  o.insert(QStringLiteral("SenhaPainelId"), senhaPainelId ? Json(*senhaPainelId) : Json());
  o.insert(QStringLiteral("SenhaPainel"), senhaPainel);
  o.insert(QStringLiteral("CatalogoId"), catalogoId);
  o.insert(QStringLiteral("DataAdicao"), RecordReader::formatDateTime(dataAdicao));
  o.insert(QStringLiteral("DataExpiracao"), RecordReader::formatDateTime(dataExpiracao));
  // An absent withdrawal date is left out rather than written as null or "", so reading the output
  // back gives absent again.
  if (dataRetirada) o.insert(QStringLiteral("DataRetirada"), RecordReader::formatDateTime(*dataRetirada));
  return o;
}

}  // namespace velquor
