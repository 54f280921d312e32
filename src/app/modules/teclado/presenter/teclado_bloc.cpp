/*
 * Each request publishes a loading state before it awaits its use case, then publishes the outcome
 * on the same stream. Calls and withdrawals go to the ticket stream, and the history goes to its
 * own stream.
 */
#include "teclado_bloc.h"

#include "app/modules/teclado/infra/model/response_teclado.h"

namespace velquor {

namespace {
// A result with a value becomes a success that holds the moved value. A failure becomes an error
// state.
template <class T>
ResponseState finalState(std::expected<T, Failure>&& result) {
  return result ? ResponseState::success(std::move(*result)) : ResponseState::error(result.error());
}
}  // namespace

QCoro::Task<void> TecladoBloc::addSenha(QString senha, qint64 catalogoId) {
  changeStatus(ResponseState::loading());
  changeStatus(finalState(co_await lancarSenha_->call(std::move(senha), catalogoId)));
}

QCoro::Task<void> TecladoBloc::removeSenha(qint64 senhaPainelId) {
  changeStatus(ResponseState::loading());
  changeStatus(finalState(co_await retirarSenha_->call(senhaPainelId)));
}

QCoro::Task<void> TecladoBloc::buscaHistorico(int quantidade) {
  changeHistoricoStatus(ResponseState::loading());
  changeHistoricoStatus(finalState(co_await buscarHistorico_->call(quantidade)));
}

const QList<Senha>* TecladoBloc::historicoSenhas() const {
  // hasValue is checked first because historico() reads value(), which is valid only after a state
  // has been published.
  if (!historicoStream_.hasValue() || historico().status != Status::SUCCESS) return nullptr;
  const auto* resposta = historico().dataAs<ResponseTeclado>();
  return resposta && resposta->senhas ? &*resposta->senhas : nullptr;
}

}  // namespace velquor
