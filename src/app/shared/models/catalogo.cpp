/*
 * Converts a catalog category to and from JSON under the server's field names.
 */
#include "catalogo.h"

#include "app/shared/json/record_reader.h"

namespace velquor {

namespace {
// An absent text becomes JSON null rather than an empty string.
Json orNull(const std::optional<QString>& v) { return v ? Json(*v) : Json(); }
}  // namespace

Catalogo Catalogo::fromJson(const Json& json) {
  const RecordReader r(json, "Catalogo");
  Catalogo c;
  c.catalogoId = r.optionalInteger(u"CatalogoId");
  c.descricao = r.text(u"Descricao");
  c.nomeArquivoImagem = r.text(u"NomeArquivoImagem");
  c.corPrimaria = r.optionalText(u"CorPrimaria");
  c.corSecundaria = r.optionalText(u"CorSecundaria");
  return c;
}

Json Catalogo::toJson() const {
  Json o = Json::object();
  // All five keys are always written; a missing id or colour becomes null, so fromJson can read it
  // back as absent.
  o.insert(QStringLiteral("CatalogoId"), catalogoId ? Json(*catalogoId) : Json());
  o.insert(QStringLiteral("Descricao"), descricao);
  o.insert(QStringLiteral("NomeArquivoImagem"), nomeArquivoImagem);
  o.insert(QStringLiteral("CorPrimaria"), orNull(corPrimaria));
  o.insert(QStringLiteral("CorSecundaria"), orNull(corSecundaria));
  return o;
}

}  // namespace velquor
