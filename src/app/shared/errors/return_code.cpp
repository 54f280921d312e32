/*
 * Code 1 yields no failure. Anything else yields a ServerError with the record's text, or with no
 * text when the record is absent.
 */
#include "return_code.h"

#include "server_error.h"

namespace velquor {

std::optional<Failure> failureOfReturnCode(const std::optional<Mensagem>& status) {
  if (status && status->codigoRetorno == 1) return std::nullopt;
  return ServerError(status ? std::optional<QString>(status->mensagem) : std::nullopt);
}

}  // namespace velquor
