#pragma once

#include <QString>

namespace velquor {

// The credit footer of the panel screens: our trade name, telephone and city.
inline QString creditosRodape() {
  return QStringLiteral("Velquor Sistemas de Atendimento \u00B7 (19) 3500-4100 \u00B7 Campinas - SP");
}

}  // namespace velquor
