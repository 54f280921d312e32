/*
 * Forwards the request to the datasource through guarded, labelled with this method's name, and
 * yields its expected result.
 */
#include "catalogos_repository_impl.h"

#include "app/shared/errors/guarded.h"

namespace velquor {

QCoro::Task<std::expected<ResponseCatalogos, Failure>> CatalogosRepositoryImpl::getCatalogos(qint64 empresaId) {
  co_return co_await guarded(datasource_->getCatalogos(empresaId), "CatalogosRepository.getCatalogos");
}

}  // namespace velquor
