#pragma once

#include "app/shared/json/json.h"
#include "app/shared/models/mensagem.h"
#include "app/shared/models/senha.h"

#include <QList>

#include <optional>

namespace velquor {

// One answer of "HistoricoSenhasPainel": the recent tickets in the server's order.
struct ResponseTeclado {
  std::optional<Mensagem> mensagem;
  std::optional<QList<Senha>> senhas;  // absent differs from empty

  static ResponseTeclado fromJson(const Json& json);  // throws JsonReadError
  Json toJson() const;
  bool operator==(const ResponseTeclado&) const = default;
};

}  // namespace velquor
