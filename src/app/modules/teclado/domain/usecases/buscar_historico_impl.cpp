#include "buscar_historico_impl.h"

#include "app/shared/errors/return_code.h"

namespace velquor {

QCoro::Task<std::expected<ResponseTeclado, Failure>> BuscarHistoricoImpl::call(int quantidade) {
  auto result = co_await repository_->buscarHistorico(quantidade);
  if (!result) co_return result;
  if (auto failure = failureOfReturnCode(result->mensagem)) co_return std::unexpected(std::move(*failure));
  // Success without "Senhas": no recent tickets, as with an empty list.
  if (!result->senhas) result->senhas.emplace();
  co_return result;
}

}  // namespace velquor
