/*
 * Turns the throwing data source call into a value, through guarded, under the given label.
 */
#include "painel_repository_impl.h"

#include "app/shared/errors/guarded.h"

namespace velquor {

QCoro::Task<std::expected<ResponsePainel, Failure>> PainelRepositoryImpl::buscarSenhas() {
  co_return co_await guarded(datasource_->buscarSenhas(), "PainelRepository.buscarSenhas");
}

}  // namespace velquor
