#pragma once

#include "app/shared/json/json.h"

#include <QString>

#include <optional>

namespace velquor {

// One service category of the catalog service.
struct Catalogo {
  std::optional<qint64> catalogoId;  // matched against a ticket's catalogoId
  QString descricao;
  QString nomeArquivoImagem;
  std::optional<QString> corPrimaria;  // RRGGBB
  std::optional<QString> corSecundaria;

  static Catalogo fromJson(const Json& json);  // throws JsonReadError
  Json toJson() const;
  bool operator==(const Catalogo&) const = default;
};

}  // namespace velquor
