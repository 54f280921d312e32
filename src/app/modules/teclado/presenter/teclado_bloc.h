#pragma once

#include "app/core/replay_stream.h"
#include "app/modules/teclado/domain/usecases/buscar_historico.h"
#include "app/modules/teclado/domain/usecases/lancar_senha.h"
#include "app/modules/teclado/domain/usecases/retirar_senha.h"
#include "app/shared/models/senha.h"
#include "app/shared/response_state.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace velquor {

// The keypad's requests: calls and withdrawals on one stream, the history on
// another. Shared by the keypad and history screens for the whole run.
class TecladoBloc : public QObject {
  Q_OBJECT

 public:
  TecladoBloc(std::shared_ptr<LancarSenha> lancarSenha, std::shared_ptr<RetirarSenha> retirarSenha,
              std::shared_ptr<BuscarHistorico> buscarHistorico, QObject* parent = nullptr)
      : QObject(parent),
        lancarSenha_(std::move(lancarSenha)),
        retirarSenha_(std::move(retirarSenha)),
        buscarHistorico_(std::move(buscarHistorico)) {}

  // On senhaStream: LOADING, then SUCCESS with the server's Mensagem or ERROR.
  QCoro::Task<void> addSenha(QString senha, qint64 catalogoId);
  QCoro::Task<void> removeSenha(qint64 senhaPainelId);
  // On historicoStream: LOADING, then SUCCESS with the ResponseTeclado or ERROR.
  QCoro::Task<void> buscaHistorico(int quantidade);

  void changeStatus(ResponseState state) { senhaStream_.add(std::move(state)); }
  void changeHistoricoStatus(ResponseState state) { historicoStream_.add(std::move(state)); }

  ReplayStream<ResponseState>& senhaStream() { return senhaStream_; }
  ReplayStream<ResponseState>& historicoStream() { return historicoStream_; }
  // Valid once a state has been published.
  const ResponseState& historico() const { return historicoStream_.value(); }
  // The tickets of the latest history state when it is a success with a
  // list; null otherwise (nothing published yet, loading, or an error).
  const QList<Senha>* historicoSenhas() const;

 private:
  std::shared_ptr<LancarSenha> lancarSenha_;
  std::shared_ptr<RetirarSenha> retirarSenha_;
  std::shared_ptr<BuscarHistorico> buscarHistorico_;
  ReplayStream<ResponseState> senhaStream_;
  ReplayStream<ResponseState> historicoStream_;
};

}  // namespace velquor
