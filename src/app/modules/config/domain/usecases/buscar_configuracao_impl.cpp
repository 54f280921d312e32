/*
 * Fetches the configuration through the repository; an answer whose Mensagem gives a failure
 * through failureOfReturnCode becomes that Failure, while a repository Failure passes through
 * unchanged.
 */
#include "buscar_configuracao_impl.h"

#include "app/shared/errors/return_code.h"

namespace velquor {

QCoro::Task<std::expected<ResponseConfig, Failure>> BuscarConfiguracaoImpl::call(QString ip, QString porta) {
  auto result = co_await repository_->getConfig(std::move(ip), std::move(porta));
  if (!result) co_return result;
  if (auto failure = failureOfReturnCode(result->mensagem)) co_return std::unexpected(std::move(*failure));
  co_return result;
}

}  // namespace velquor
