/*
 * Asks the repository to remove the ticket, then yields a transport Failure or a rejected return
 * code as a Failure.
 */
#include "retirar_senha_impl.h"

#include "app/shared/errors/return_code.h"

namespace velquor {

QCoro::Task<std::expected<Mensagem, Failure>> RetirarSenhaImpl::call(qint64 senhaPainelId) {
  auto result = co_await repository_->removeSenha(senhaPainelId);
  if (!result) co_return result;
  if (auto failure = failureOfReturnCode(*result)) co_return std::unexpected(std::move(*failure));
  co_return result;
}

}  // namespace velquor
