#include "teclado_page.h"

#include "app/core/injector.h"
#include "app/core/post_frame.h"
#include "app/core/router.h"
#include "app/modules/config/presenter/tipo_teclado_cubit.h"
#include "app/modules/home/presenter/home_bloc.h"
#include "app/modules/teclado/presenter/catalogo_cubit.h"
#include "app/modules/teclado/presenter/pode_lancar_cubit.h"
#include "app/modules/teclado/presenter/senha_cubit.h"
#include "app/modules/teclado/presenter/teclado_bloc.h"
#include "app/shared/components/tavkin_snackbar.h"
#include "app/shared/models/mensagem.h"
#include "app/shared/response_state.h"

#include <QPointer>
#include <QVariantMap>

namespace velquor {

namespace {
const QString kErroConexao = QStringLiteral("Erro na conexão com servidor");
const QString kNaoEncontrada = QStringLiteral("Senha não encontrada!");
}  // namespace

TecladoPageState::TecladoPageState(QObject* parent) : QObject(parent) {
  Injector& i = Injector::current();
  homeBloc_ = i.get<HomeBloc>();
  podeLancarCubit_ = i.get<PodeLancarCubit>();
  senhaCubit_ = i.get<SenhaCubit>();
  catalogoCubit_ = i.get<CatalogoCubit>();
  tipoTecladoCubit_ = i.get<TipoTecladoCubit>();
  tecladoBloc_ = i.get<TecladoBloc>();
  if (auto* router = Router::current()) route_ = router->currentRoute();

  hasCatalogos_ = homeBloc_->hasCatalogos();
  // A catalog without an identifier cannot be told apart from another one on
  // the panel: it is never offered, so no ticket is called into it.
  for (const Catalogo& c : homeBloc_->listaCatalogos())
    if (c.catalogoId) catalogos_ << c;

  connect(senhaCubit_.get(), &CubitBase::valueChanged, this, &TecladoPageState::senhaChanged);
  connect(podeLancarCubit_.get(), &CubitBase::valueChanged, this, &TecladoPageState::podeLancarChanged);
  connect(catalogoCubit_.get(), &CubitBase::valueChanged, this, &TecladoPageState::catalogoIdChanged);
  connect(tipoTecladoCubit_.get(), &CubitBase::valueChanged, this, [this] {
    acompanharPedidos();
    emit modoChanged();
  });

  timer_.setInterval(kIntervaloMs);
  connect(&timer_, &QTimer::timeout, this, [this] { carregarHistorico(); });
  timer_.start();
  verificarSePodeLancar();
  carregarHistorico();
  if (hasCatalogos_ && !catalogos_.isEmpty()) catalogoCubit_->change(*catalogos_.first().catalogoId);
  acompanharPedidos();
}

TecladoPageState::~TecladoPageState() {
  // A result already shown must not be shown again by the next keypad screen.
  if (resetPending_) tecladoBloc_->changeStatus(ResponseState::non());
}

bool TecladoPageState::numerico() const { return tipoTecladoCubit_->value() == TipoTeclado::numerico; }
QString TecladoPageState::senha() const { return senhaCubit_->value(); }
bool TecladoPageState::podeLancar() const { return podeLancarCubit_->value(); }
qint64 TecladoPageState::catalogoId() const { return catalogoCubit_->value(); }

QVariantList TecladoPageState::catalogos() const {
  QVariantList out;
  for (const Catalogo& c : catalogos_)
    out << QVariantMap{{QStringLiteral("catalogoId"), *c.catalogoId}, {QStringLiteral("descricao"), c.descricao}};
  return out;
}

QVariantList TecladoPageState::recentes() const {
  QVariantList out;
  for (const Senha& s : recentes_)
    out << QVariantMap{{QStringLiteral("senhaPainel"), s.senhaPainel},
                       {QStringLiteral("retirada"), s.dataRetirada.has_value()}};
  return out;
}

// The request-state display exists only in numeric mode; entering that mode
// replays the latest call or withdrawal, which is then shown once.
void TecladoPageState::acompanharPedidos() {
  if (numerico() && senhaListener_ < 0) {
    senhaListener_ =
        tecladoBloc_->senhaStream().listen(this, [this](const ResponseState& s) { onSenhaState(s); });
  } else if (!numerico() && senhaListener_ >= 0) {
    tecladoBloc_->senhaStream().cancel(senhaListener_);
    senhaListener_ = -1;
    setExibicao(Exibicao::Teclado);
  }
}

void TecladoPageState::onSenhaState(const ResponseState& state) {
  // A result that arrives while the history screen lies on top is that
  // screen's withdrawal, which shows nothing: it is taken without a bar.
  auto* router = Router::current();
  const bool naFrente = !router || router->currentRoute() == route_;
  switch (state.status) {
    case Status::NON:
      setExibicao(Exibicao::Teclado);
      return;
    case Status::LOADING:
      setExibicao(Exibicao::Carregando);
      return;
    case Status::ERROR:
      // The attendant gets one fixed text, whatever the server said.
      setExibicao(Exibicao::Teclado);
      if (naFrente) errorSnackBar(kErroConexao, this);
      tecladoBloc_->changeStatus(ResponseState::non());
      return;
    case Status::SUCCESS:
      break;
  }
  setExibicao(Exibicao::Desabilitado);
  const auto* mensagem = state.dataAs<Mensagem>();
  if (naFrente) successSnackBar(mensagem ? mensagem->mensagem : QString(), this);
  if (resetPending_) return;
  resetPending_ = true;
  PostFrame::run(this, [this] {
    resetPending_ = false;
    senhaCubit_->change(QString());
    verificarSePodeLancar();
    carregarHistorico();
    tecladoBloc_->changeStatus(ResponseState::non());
  });
}

void TecladoPageState::setExibicao(Exibicao exibicao) {
  if (exibicao_ == exibicao) return;
  exibicao_ = exibicao;
  emit exibicaoChanged();
}

void TecladoPageState::verificarSePodeLancar() { podeLancarCubit_->change(!senhaCubit_->value().isEmpty()); }

void TecladoPageState::tecla(const QString& digito) {
  senhaCubit_->change(senhaCubit_->value() + digito);
  verificarSePodeLancar();
}

void TecladoPageState::apagar() {
  QString s = senhaCubit_->value();
  if (!s.isEmpty()) {
    s.chop(1);
    senhaCubit_->change(s);
  }
  verificarSePodeLancar();
}

void TecladoPageState::editar(const QString& texto) {
  senhaCubit_->change(texto);
  verificarSePodeLancar();
}

void TecladoPageState::submeter() {
  if (podeLancarCubit_->value()) adicionarSenha();
}

void TecladoPageState::limparEntrada() {
  senhaCubit_->change(QString());
  emit limparCampo();
  PostFrame::run(this, [this] { verificarSePodeLancar(); });
}

void TecladoPageState::adicionarSenha() {
  // The enable flag is recomputed a frame after the entry is cleared: a second
  // press in that frame must not call an empty ticket.
  const QString senha = senhaCubit_->value();
  if (senha.isEmpty()) return;
  tecladoBloc_->addSenha(senha, catalogoCubit_->value());
  limparEntrada();
}

void TecladoPageState::removerSenha() {
  const QString senha = senhaCubit_->value();
  if (senha.isEmpty()) return;
  const Senha* alvo = nullptr;
  for (const Senha& s : recentes_) {
    if (s.senhaPainel == senha && !s.dataRetirada) {
      alvo = &s;
      break;
    }
  }
  // Without an identifier the first open ticket of that text cannot be named to
  // the server; another one of the same text is not withdrawn in its place.
  if (alvo && alvo->senhaPainelId)
    tecladoBloc_->removeSenha(*alvo->senhaPainelId);
  else
    errorSnackBar(kNaoEncontrada, this);
  limparEntrada();
}

void TecladoPageState::selecionarCatalogo(qint64 catalogoId) {
  catalogoCubit_->change(catalogoId);
  emit catalogoIdChanged();
  carregarHistorico();
}

void TecladoPageState::abrirHistorico() {
  auto* router = Router::current();
  // A second tap while the history slides in would stack it twice.
  if (router && router->currentRoute() == route_) router->push(QStringLiteral("historico/"));
}

void TecladoPageState::abrirConfiguracoes() {
  auto* router = Router::current();
  if (router && router->currentRoute() == route_) router->push(QStringLiteral("/config/"));
}

QCoro::Task<void> TecladoPageState::carregarHistorico() {
  QPointer<TecladoPageState> self(this);
  auto bloc = tecladoBloc_;
  co_await bloc->buscaHistorico(kQuantidadeHistorico);
  if (!self) co_return;
  const QList<Senha>* historico = bloc->historicoSenhas();
  if (!historico) co_return;
  QList<Senha> recentes;
  for (const Senha& s : *historico) {
    if (hasCatalogos_ && s.catalogoId != catalogoCubit_->value()) continue;
    recentes << s;
    if (recentes.size() == kMaxRecentes) break;
  }
  recentes_ = std::move(recentes);
  emit recentesChanged();
}

}  // namespace velquor
