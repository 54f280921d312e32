#pragma once

#include "app/core/replay_stream.h"
#include "app/modules/config/domain/usecases/buscar_configuracao.h"
#include "app/shared/response_state.h"

#include <QObject>

#include <memory>

namespace velquor {

// The state of the configuration fetch, shared by the start and settings screens.
class ConfigBloc : public QObject {
  Q_OBJECT

 public:
  explicit ConfigBloc(std::shared_ptr<BuscarConfiguracoes> buscarConfiguracao, QObject* parent = nullptr)
      : QObject(parent), buscarConfiguracao_(std::move(buscarConfiguracao)) {}

  // LOADING, then SUCCESS with the ResponseConfig or ERROR with the Failure.
  QCoro::Task<void> configBuscar(QString ip, QString porta);
  void changeStatus(ResponseState state) { configStream_.add(std::move(state)); }

  ReplayStream<ResponseState>& configStream() { return configStream_; }
  // Valid once a state has been published.
  const ResponseState& config() const { return configStream_.value(); }

 private:
  std::shared_ptr<BuscarConfiguracoes> buscarConfiguracao_;
  ReplayStream<ResponseState> configStream_;
};

}  // namespace velquor
