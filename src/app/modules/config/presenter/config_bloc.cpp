/*
 * Publishes LOADING before the use case runs and then one SUCCESS or ERROR state, so stream
 * listeners see every fetch both begin and end.
 */
#include "config_bloc.h"

namespace velquor {

QCoro::Task<void> ConfigBloc::configBuscar(QString ip, QString porta) {
  changeStatus(ResponseState::loading());
  auto result = co_await buscarConfiguracao_->call(std::move(ip), std::move(porta));
  changeStatus(result ? ResponseState::success(std::move(*result)) : ResponseState::error(result.error()));
}

}  // namespace velquor
