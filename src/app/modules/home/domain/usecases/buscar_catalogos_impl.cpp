#include "buscar_catalogos_impl.h"

#include "app/shared/errors/server_error.h"

namespace velquor {

QCoro::Task<std::expected<ResponseCatalogos, Failure>> BuscarCatalogosImpl::call(qint64 empresaId) {
  auto result = co_await repository_->getCatalogos(empresaId);
  if (!result) co_return result;
  if (result->codigoRetorno != 1) co_return std::unexpected(Failure(ServerError(result->mensagem)));
  // Success without "Catalogos": no catalogs, as with an empty list.
  if (!result->catalogos) result->catalogos.emplace();
  co_return result;
}

}  // namespace velquor
