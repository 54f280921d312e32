/*
 * Declares the parsed answer of the configuration endpoint, pairing the server's Mensagem with the
 * Configuracao, each present only when the answer held it.
 */
#pragma once

#include "app/modules/config/domain/entities/config.h"
#include "app/shared/json/json.h"
#include "app/shared/models/mensagem.h"

#include <optional>

namespace velquor {

// The whole answer of "ConfiguracoesSenhaPainel".
struct ResponseConfig {
  std::optional<Mensagem> mensagem;
  std::optional<Configuracao> configuracao;

  static ResponseConfig fromJson(const Json& json);  // throws JsonReadError
  Json toJson() const;
  bool operator==(const ResponseConfig&) const = default;
};

}  // namespace velquor
