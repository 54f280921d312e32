/*
 * Wraps each datasource call in guarded with a label naming the operation. This turns the
 * datasource's thrown errors into Failure values in the expected result the use cases receive.
 */
#include "teclado_repository_impl.h"

#include "app/shared/errors/guarded.h"

namespace velquor {

QCoro::Task<std::expected<Mensagem, Failure>> TecladoRepositoryImpl::addSenha(QString senha, qint64 catalogoId) {
  co_return co_await guarded(datasource_->addSenha(std::move(senha), catalogoId), "TecladoRepository.addSenha");
}

QCoro::Task<std::expected<Mensagem, Failure>> TecladoRepositoryImpl::removeSenha(qint64 senhaPainelId) {
  co_return co_await guarded(datasource_->removeSenha(senhaPainelId), "TecladoRepository.removeSenha");
}

QCoro::Task<std::expected<ResponseTeclado, Failure>> TecladoRepositoryImpl::buscarHistorico(int quantidade) {
  co_return co_await guarded(datasource_->buscarHistorico(quantidade), "TecladoRepository.buscarHistorico");
}

}  // namespace velquor
