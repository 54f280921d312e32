/*
 * Backs the history screen by taking the shared keypad bloc, home bloc and catalog cubit from the
 * injector. It reloads the history at once and every five seconds, filters it, and puts it into
 * the row model. A withdrawal goes through the bloc and is followed by a reload.
 */
#include "teclado_historico_page.h"

#include "app/core/injector.h"
#include "app/core/router.h"
#include "app/modules/home/presenter/home_bloc.h"
#include "app/modules/teclado/presenter/catalogo_cubit.h"
#include "app/modules/teclado/presenter/teclado_bloc.h"
#include "app/shared/response_state.h"

#include <QPointer>

namespace velquor {

TecladoHistoricoPageState::TecladoHistoricoPageState(QObject* parent) : QObject(parent) {
  Injector& i = Injector::current();
  tecladoBloc_ = i.get<TecladoBloc>();
  homeBloc_ = i.get<HomeBloc>();
  catalogoCubit_ = i.get<CatalogoCubit>();
  timer_.setInterval(kIntervaloMs);
  connect(&timer_, &QTimer::timeout, this, [this] { carregarHistorico(); });
  timer_.start();
  carregarHistorico();
}

TecladoHistoricoPageState::~TecladoHistoricoPageState() = default;

QCoro::Task<void> TecladoHistoricoPageState::carregarHistorico() {
  // The coroutine can resume after the page is gone. The guard and the local copy of the bloc keep
  // the code after the await from touching the destroyed page.
  QPointer<TecladoHistoricoPageState> self(this);
  auto bloc = tecladoBloc_;
  co_await bloc->buscaHistorico(kQuantidadeHistorico);
  if (!self) co_return;
  const QList<Senha>* historico = bloc->historicoSenhas();
  if (!historico) co_return;
  QList<Senha> senhas;
  // When catalogs are configured, only tickets of the selected catalog are kept. Without catalogs,
  // every ticket is listed.
  const bool porCatalogo = homeBloc_->hasCatalogos();
  for (const Senha& s : *historico)
    if (!porCatalogo || s.catalogoId == catalogoCubit_->value()) senhas << s;
  model_.replace(senhas);
}

void TecladoHistoricoPageState::removerSenha(qint64 senhaPainelId) {
  // Only a ticket this screen shows as open right now is withdrawn.
  for (const Senha& s : model_.senhas()) {
    if (s.senhaPainelId != senhaPainelId) continue;
    if (!HistoricoModel::podeRetirar(s)) return;
    tecladoBloc_->removeSenha(senhaPainelId);
    carregarHistorico();
    return;
  }
}

void TecladoHistoricoPageState::voltar() {
  // The flag stops repeated taps from popping more than one route.
  if (closed_) return;
  closed_ = true;
  if (auto* router = Router::current()) router->pop();
}

}  // namespace velquor
