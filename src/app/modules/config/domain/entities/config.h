#pragma once

#include "app/shared/json/json.h"

#include <QString>

#include <optional>

namespace velquor {

// The panel configuration the ticket server keeps; every field may be absent.
struct Configuracao {
  std::optional<qint64> moduloSenhaPainel;  // 3: the company has catalogs
  std::optional<qint64> tempoSenhaPainel;
  std::optional<qint64> empresaIdTavkinDelivery;
  std::optional<QString> corPrimaria;  // RRGGBB
  std::optional<QString> corSecundaria;

  static Configuracao fromJson(const Json& json);  // throws JsonReadError
  Json toJson() const;
  bool operator==(const Configuracao&) const = default;
};

}  // namespace velquor
