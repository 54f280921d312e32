/*
 * Forwards the ticket to the repository and passes its Failure through. A message whose return
 * code failureOfReturnCode rejects becomes a Failure too.
 */
#include "lancar_senha_impl.h"

#include "app/shared/errors/return_code.h"

namespace velquor {

QCoro::Task<std::expected<Mensagem, Failure>> LancarSenhaImpl::call(QString senha, qint64 catalogoId) {
  auto result = co_await repository_->addSenha(std::move(senha), catalogoId);
  if (!result) co_return result;
  if (auto failure = failureOfReturnCode(*result)) co_return std::unexpected(std::move(*failure));
  co_return result;
}

}  // namespace velquor
