/*
 * Maps TipoTeclado to and from its stored name. Every value but numerico is written as
 * "alfanumerico", and reading throws for any text but the two exact, case-sensitive names.
 */
#include "tipo_teclado.h"

#include <stdexcept>

namespace velquor {

QString tipoTecladoName(TipoTeclado value) {
  return value == TipoTeclado::numerico ? QStringLiteral("numerico") : QStringLiteral("alfanumerico");
}

TipoTeclado tipoTecladoByName(const QString& name) {
  if (name == u"numerico") return TipoTeclado::numerico;
  if (name == u"alfanumerico") return TipoTeclado::alfanumerico;
  throw std::invalid_argument("TipoTeclado: no value named \"" + name.toStdString() + "\"");
}

}  // namespace velquor
