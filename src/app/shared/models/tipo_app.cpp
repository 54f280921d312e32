/*
 * Maps TipoApp to and from its stored name. Every value but painel is written as "teclado", and
 * reading accepts only the two exact, case-sensitive names.
 */
#include "tipo_app.h"

#include <stdexcept>

namespace velquor {

QString tipoAppName(TipoApp value) {
  return value == TipoApp::painel ? QStringLiteral("painel") : QStringLiteral("teclado");
}

TipoApp tipoAppByName(const QString& name) {
  if (name == u"painel") return TipoApp::painel;
  if (name == u"teclado") return TipoApp::teclado;
  throw std::invalid_argument("TipoApp: no value named \"" + name.toStdString() + "\"");
}

}  // namespace velquor
