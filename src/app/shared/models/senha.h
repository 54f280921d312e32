#pragma once

#include "app/shared/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace velquor {

// One ticket as the ticket server lists it. Dates are local time.
struct Senha {
  std::optional<qint64> senhaPainelId;  // what a withdrawal sends back
  QString senhaPainel;                  // the ticket as shown: number or name
  qint64 catalogoId = 0;
  QDateTime dataAdicao;
  QDateTime dataExpiracao;
  std::optional<QDateTime> dataRetirada;  // absent while not withdrawn

  static Senha fromJson(const Json& json);  // throws JsonReadError
  Json toJson() const;
  bool operator==(const Senha&) const = default;
};

}  // namespace velquor
