#pragma once

#include "app/core/replay_stream.h"
#include "app/modules/painel/domain/usecases/buscar_senhas.h"
#include "app/shared/response_state.h"

#include <QObject>

#include <memory>

namespace velquor {

// The state of the panel's polls, one for the whole run.
class PainelBloc : public QObject {
  Q_OBJECT

 public:
  explicit PainelBloc(std::shared_ptr<BuscarSenhas> buscarSenhas, QObject* parent = nullptr)
      : QObject(parent), buscarSenhas_(std::move(buscarSenhas)) {}

  // LOADING, then SUCCESS with the ResponsePainel or ERROR with the Failure.
  // Overlapping polls each publish their own pair, in the order they finish.
  QCoro::Task<void> buscaSenhas();
  void changeStatus(ResponseState state) { senhasStream_.add(std::move(state)); }

  ReplayStream<ResponseState>& senhasStream() { return senhasStream_; }
  // Valid once a state has been published.
  const ResponseState& senhas() const { return senhasStream_.value(); }

 private:
  std::shared_ptr<BuscarSenhas> buscarSenhas_;
  ReplayStream<ResponseState> senhasStream_;
};

}  // namespace velquor
