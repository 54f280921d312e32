/*
 * Runs one poll: it publishes loading before the call and the outcome after it.
 */
#include "painel_bloc.h"

namespace velquor {

QCoro::Task<void> PainelBloc::buscaSenhas() {
  changeStatus(ResponseState::loading());
  auto result = co_await buscarSenhas_->call();
  changeStatus(result ? ResponseState::success(std::move(*result)) : ResponseState::error(result.error()));
}

}  // namespace velquor
