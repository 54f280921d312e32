#include "buscar_senhas_impl.h"

#include "app/shared/errors/return_code.h"

namespace velquor {

QCoro::Task<std::expected<ResponsePainel, Failure>> BuscarSenhasImpl::call() {
  auto result = co_await repository_->buscarSenhas();
  if (!result) co_return result;
  if (auto failure = failureOfReturnCode(result->mensagem)) co_return std::unexpected(std::move(*failure));
  // Success without "Senhas": nothing called, as with an empty list.
  if (!result->senhas) result->senhas.emplace();
  co_return result;
}

}  // namespace velquor
