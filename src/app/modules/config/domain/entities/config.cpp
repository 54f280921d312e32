/*
 * Converts the panel configuration record to and from JSON. fromJson reads each of the five fields
 * as optional through RecordReader, and toJson writes all five keys back.
 */
#include "config.h"

#include "app/shared/json/record_reader.h"

namespace velquor {

namespace {
// An empty optional becomes a JSON null rather than a missing key, so toJson writes every key even
// when the field is absent.
template <class T>
Json orNull(const std::optional<T>& v) {
  return v ? Json(*v) : Json();
}
}  // namespace

Configuracao Configuracao::fromJson(const Json& json) {
  const RecordReader r(json, "Configuracao");
  Configuracao c;
  c.moduloSenhaPainel = r.optionalInteger(u"ModuloSenhaPainel");
  c.tempoSenhaPainel = r.optionalInteger(u"TempoSenhaPainel");
  c.empresaIdTavkinDelivery = r.optionalInteger(u"EmpresaIdTavkinDelivery");
  c.corPrimaria = r.optionalText(u"CorPrimaria");
  c.corSecundaria = r.optionalText(u"CorSecundaria");
  return c;
}

Json Configuracao::toJson() const {
  Json o = Json::object();
  o.insert(QStringLiteral("ModuloSenhaPainel"), orNull(moduloSenhaPainel));
  o.insert(QStringLiteral("TempoSenhaPainel"), orNull(tempoSenhaPainel));
  o.insert(QStringLiteral("EmpresaIdTavkinDelivery"), orNull(empresaIdTavkinDelivery));
  o.insert(QStringLiteral("CorPrimaria"), orNull(corPrimaria));
  o.insert(QStringLiteral("CorSecundaria"), orNull(corSecundaria));
  return o;
}

}  // namespace velquor
