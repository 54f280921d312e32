#pragma once

#include "app/shared/models/mensagem.h"
#include "failure.h"

#include <optional>

namespace velquor {

// The use case station's rule: only return code 1 is success; anything else,
// an absent code or an absent status record included, is a failure carrying
// the server's own text (absent when the server sent none).
std::optional<Failure> failureOfReturnCode(const std::optional<Mensagem>& status);

}  // namespace velquor
