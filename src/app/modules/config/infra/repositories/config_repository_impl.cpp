/*
 * Runs the datasource's throwing fetch through guarded, labelled with the operation's name, so
 * that errors come back to the repository's callers as a Failure, as its contract requires.
 */
#include "config_repository_impl.h"

#include "app/shared/errors/guarded.h"

namespace velquor {

QCoro::Task<std::expected<ResponseConfig, Failure>> ConfiguracaoRepositoryImpl::getConfig(QString ip,
                                                                                         QString porta) {
  co_return co_await guarded(datasource_->getConfig(std::move(ip), std::move(porta)),
                             "ConfiguracaoRepository.getConfig");
}

}  // namespace velquor
