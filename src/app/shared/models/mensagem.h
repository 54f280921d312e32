#pragma once

#include "app/shared/json/json.h"

#include <QString>

#include <optional>

namespace velquor {

// The status part of every ticket server answer.
struct Mensagem {
  std::optional<qint64> codigoRetorno;  // 1: the server carried out the operation
  QString mensagem;

  static Mensagem fromJson(const Json& json);  // throws JsonReadError
  Json toJson() const;
  bool operator==(const Mensagem&) const = default;
};

}  // namespace velquor
