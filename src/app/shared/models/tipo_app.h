#pragma once

#include <QString>

namespace velquor {

// What the installation runs; stored under "tipoApp" by name.
enum class TipoApp { painel, teclado };

QString tipoAppName(TipoApp value);
// Throws std::invalid_argument for any text but the two names.
TipoApp tipoAppByName(const QString& name);

}  // namespace velquor
