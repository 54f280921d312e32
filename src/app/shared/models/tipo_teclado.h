#pragma once

#include <QString>

namespace velquor {

// How tickets are typed on the keypad; stored under "tipoTeclado" by name.
enum class TipoTeclado { numerico, alfanumerico };

QString tipoTecladoName(TipoTeclado value);
// Throws std::invalid_argument for any text but the two names.
TipoTeclado tipoTecladoByName(const QString& name);

}  // namespace velquor
