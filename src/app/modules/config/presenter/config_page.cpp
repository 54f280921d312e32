/*
 * Backs the settings screen: ConfigPageState reads the stored address, mirrors the settings held
 * in shared cubits, and saves them only once the server has answered with a usable configuration.
 * salvar asks ConfigBloc to fetch, and onConfigState follows the bloc's stream through LOADING,
 * ERROR and SUCCESS. A usable answer schedules salvarConfiguracoes for the next frame; it writes
 * the settings, applies the theme and company, and pops the route with true. closed_ stops all
 * later work once the page has been left.
 */
#include "config_page.h"

#include "app/app_bloc.h"
#include "app/core/injector.h"
#include "app/core/logging.h"
#include "app/core/platform.h"
#include "app/core/post_frame.h"
#include "app/core/router.h"
#include "app/core/window_control.h"
#include "app/modules/config/infra/model/response_config.h"
#include "app/modules/config/presenter/config_bloc.h"
#include "app/modules/config/presenter/fullscreen_cubit.h"
#include "app/modules/config/presenter/num_senhas_bot_cubit.h"
#include "app/modules/config/presenter/num_senhas_top_cubit.h"
#include "app/modules/config/presenter/orientacao_senha_cubit.h"
#include "app/modules/config/presenter/piscar_senha_cubit.h"
#include "app/modules/config/presenter/pode_salvar_cubit.h"
#include "app/modules/config/presenter/som_cubit.h"
#include "app/modules/config/presenter/tipo_app_cubit.h"
#include "app/modules/config/presenter/tipo_teclado_cubit.h"
#include "app/modules/config/presenter/voz_cubit.h"
#include "app/modules/home/presenter/home_bloc.h"
#include "app/modules/home/presenter/stored_settings.h"
#include "app/shared/components/tavkin_snackbar.h"
#include "app/shared/localstorage/local_storage_hive.h"

#include <QDebug>
#include <QPointer>

#include <stdexcept>

namespace velquor {

namespace {
// Shown both when the request fails and when the server answers without a configuration or
// company.
const QString kErroConexao = QStringLiteral("Erro na conexão com servidor");
const QString kSalvo = QStringLiteral("Configuração salva com sucesso!");
QString boolText(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }
}  // namespace

// Every dependency comes from the current injector, which must already hold them when QML creates
// this object.
ConfigPageState::ConfigPageState(QObject* parent) : QObject(parent) {
  Injector& i = Injector::current();
  configBloc_ = i.get<ConfigBloc>();
  tipoAppCubit_ = i.get<TipoAppCubit>();
  tipoTecladoCubit_ = i.get<TipoTecladoCubit>();
  orientacaoSenhaCubit_ = i.get<OrientacaoSenhaCubit>();
  piscarSenhaCubit_ = i.get<PiscarSenhaCubit>();
  fullscreenCubit_ = i.get<FullscreenCubit>();
  numSenhasTopCubit_ = i.get<NumSenhasTopCubit>();
  numSenhasBotCubit_ = i.get<NumSenhasBotCubit>();
  somCubit_ = i.get<SomCubit>();
  vozCubit_ = i.get<VozCubit>();
  podeSalvarCubit_ = i.get<PodeSalvarCubit>();
  homeBloc_ = i.get<HomeBloc>();
  appBloc_ = i.get<AppBloc>();
  storage_ = i.get<LocalStorageHive>();

  // A change in any of the ten holders re-emits holdersChanged, so QML re-reads every bound
  // property at once.
  for (CubitBase* holder : std::initializer_list<CubitBase*>{
           tipoAppCubit_.get(), tipoTecladoCubit_.get(), orientacaoSenhaCubit_.get(), piscarSenhaCubit_.get(),
           fullscreenCubit_.get(), numSenhasTopCubit_.get(), numSenhasBotCubit_.get(), somCubit_.get(),
           vozCubit_.get(), podeSalvarCubit_.get()})
    connect(holder, &CubitBase::valueChanged, this, &ConfigPageState::holdersChanged);
}

ConfigPageState::~ConfigPageState() = default;

// Listening starts before the stored address is read, so the fetch that carregarConfiguracoes may
// start is already observed.
void ConfigPageState::componentComplete() {
  configBloc_->configStream().listen(this, [this](const ResponseState& s) { onConfigState(s); });
  carregarConfiguracoes();
}

void ConfigPageState::setRetry(bool retry) {
  if (retry_ == retry) return;
  retry_ = retry;
  emit retryChanged();
}

QCoro::Task<void> ConfigPageState::carregarConfiguracoes() {
  // Each await can outlive the page, so self is checked after every one; storage is copied so the
  // coroutine keeps its own reference.
  QPointer<ConfigPageState> self(this);
  auto storage = storage_;
  const QString ip = co_await storage->get(QStringLiteral("ip"));
  if (!self) co_return;
  setIp(ip);
  const QString porta = co_await storage->get(QStringLiteral("porta"));
  if (!self) co_return;
  setPorta(porta);
  if (retry_) {
    // After a failed start the holders still carry their initial values; give
    // them the stored settings first, so that the automatic save keeps them.
    const StoredSettings stored = co_await readStoredSettings(*storage);
    if (!self) co_return;
    publishToHolders(stored, Injector::current());
    qCInfo(lcConfig, "once");
    // The fetch is not awaited: its result arrives through onConfigState, and a success saves and
    // closes the page without Salvar being pressed.
    configBloc_->configBuscar(ip_, porta_);
  }
  verificarSePodeSalvar();
}

// For example, a filled ip with an empty porta gives false, and saving stays disabled.
void ConfigPageState::verificarSePodeSalvar() { podeSalvarCubit_->change(!ip_.isEmpty() && !porta_.isEmpty()); }

void ConfigPageState::setIp(const QString& ip) {
  if (ip_ == ip) return;
  ip_ = ip;
  emit fieldsChanged();
  verificarSePodeSalvar();
}

void ConfigPageState::setPorta(const QString& porta) {
  if (porta_ == porta) return;
  porta_ = porta;
  emit fieldsChanged();
  verificarSePodeSalvar();
}

bool ConfigPageState::podeSalvar() const { return podeSalvarCubit_->value(); }

QString ConfigPageState::tipoApp() const { return tipoAppName(tipoAppCubit_->value()); }
void ConfigPageState::setTipoApp(const QString& name) { tipoAppCubit_->change(tipoAppByName(name)); }
QString ConfigPageState::tipoTeclado() const { return tipoTecladoName(tipoTecladoCubit_->value()); }
void ConfigPageState::setTipoTeclado(const QString& name) { tipoTecladoCubit_->change(tipoTecladoByName(name)); }
QString ConfigPageState::orientacao() const { return orientacaoName(orientacaoSenhaCubit_->value()); }
void ConfigPageState::setOrientacao(const QString& name) {
  // Any name other than vertical, including an empty one, sets Horizontal.
  orientacaoSenhaCubit_->change(name == QStringLiteral("vertical") ? Qt::Vertical : Qt::Horizontal);
}
bool ConfigPageState::piscar() const { return piscarSenhaCubit_->value(); }
void ConfigPageState::setPiscar(bool on) { piscarSenhaCubit_->change(on); }
int ConfigPageState::som() const { return somCubit_->value(); }
void ConfigPageState::setSom(int value) {
  somCubit_->change(value);
  verificarSePodeSalvar();
}
bool ConfigPageState::voz() const { return vozCubit_->value(); }
void ConfigPageState::setVoz(bool on) { vozCubit_->change(on); }
int ConfigPageState::numSenhasTop() const { return numSenhasTopCubit_->value(); }
void ConfigPageState::setNumSenhasTop(int value) {
  numSenhasTopCubit_->change(value);
  verificarSePodeSalvar();
}
int ConfigPageState::numSenhasBot() const { return numSenhasBotCubit_->value(); }
void ConfigPageState::setNumSenhasBot(int value) {
  numSenhasBotCubit_->change(value);
  verificarSePodeSalvar();
}
bool ConfigPageState::fullscreen() const { return fullscreenCubit_->value(); }

// The window follows the cubit's value after the change. Without a window control, only the chosen
// value changes.
void ConfigPageState::toggleTelaCheia(bool on) {
  fullscreenCubit_->change(on);
  if (auto* control = PlatformServices::windowControl()) control->setFullScreen(fullscreenCubit_->value());
  emit holdersChanged();
}

bool ConfigPageState::showFullscreenSwitch() const { return hasWindowControl(currentOs()); }

void ConfigPageState::setSaveArea(SaveArea area) {
  if (saveArea_ == area) return;
  saveArea_ = area;
  emit saveAreaChanged();
}

void ConfigPageState::salvar() {
  // Ignored while the area shows Loading or Saving, so pressing again during a fetch starts no
  // second request.
  if (!podeSalvar() || saveArea_ != SaveArea::Salvar) return;
  configBloc_->configBuscar(ip_, porta_);
}

void ConfigPageState::cancelar() {
  // Leaving happens once: a second cancel, or one after a save has already popped the page, does
  // nothing.
  if (closed_) return;
  closed_ = true;
  if (auto* router = Router::current()) router->pop();
}

void ConfigPageState::onConfigState(const ResponseState& state) {
  // The bloc is shared, so states arriving after this page has been left are ignored.
  if (closed_) return;
  switch (state.status) {
    case Status::NON:
      setSaveArea(SaveArea::Salvar);
      return;
    case Status::LOADING:
      setSaveArea(SaveArea::Loading);
      return;
    case Status::ERROR:
      setSaveArea(SaveArea::Salvar);
      errorSnackBar(kErroConexao, this);
      // Publishing NON re-enters this listener through the NON case and leaves the stream idle, so
      // no later listener sees this error.
      configBloc_->changeStatus(ResponseState::non());
      return;
    case Status::SUCCESS:
      break;
  }
  // A null dataAs result is treated like an answer without a configuration or company.
  const auto* answer = state.dataAs<ResponseConfig>();
  if (!answer || !answer->configuracao || !answer->configuracao->empresaIdTavkinDelivery) {
    // A server that answers without its configuration cannot run the panels:
    // treat it like an unreachable one and keep the old settings.
    qCWarning(lcConfig, "Settings not saved: the server's answer has no configuration or company");
    setSaveArea(SaveArea::Salvar);
    errorSnackBar(kErroConexao, this);
    configBloc_->changeStatus(ResponseState::non());
    return;
  }
  setSaveArea(SaveArea::Saving);
  // saveScheduled_ absorbs any further SUCCESS, so at most one save is scheduled for each page.
  if (saveScheduled_) return;
  saveScheduled_ = true;
  // The answer is copied into the callback because the state it came from can be replaced before
  // the next frame.
  PostFrame::run(this, [this, response = *answer] { salvarConfiguracoes(response); });
}

void ConfigPageState::salvarConfiguracoes(const ResponseConfig& answer) {
  if (closed_) return;
  // Written in this order and not awaited: the store keeps the order.
  storage_->put(QStringLiteral("ip"), ip_);
  storage_->put(QStringLiteral("porta"), porta_);
  storage_->put(QStringLiteral("tipoApp"), tipoAppName(tipoAppCubit_->value()));
  storage_->put(QStringLiteral("tipoTeclado"), tipoTecladoName(tipoTecladoCubit_->value()));
  storage_->put(QStringLiteral("orientacao"), orientacaoName(orientacaoSenhaCubit_->value()));
  storage_->put(QStringLiteral("piscar"), boolText(piscarSenhaCubit_->value()));
  storage_->put(QStringLiteral("fullscreen"), boolText(fullscreenCubit_->value()));
  storage_->put(QStringLiteral("numSenhasTop"), QString::number(numSenhasTopCubit_->value()));
  storage_->put(QStringLiteral("som"), QString::number(somCubit_->value()));
  storage_->put(QStringLiteral("numSenhasBot"), QString::number(numSenhasBotCubit_->value()));
  // Last, after the keys that settings files held before it existed.
  storage_->put(QStringLiteral("voz"), boolText(vozCubit_->value()));

  // Both configuracao and empresaIdTavkinDelivery were checked in onConfigState before this was
  // scheduled; the colours may still be empty optionals.
  const Configuracao& c = *answer.configuracao;
  appBloc_->changeTheme({c.corPrimaria, c.corSecundaria});
  successSnackBar(kSalvo, this);
  homeBloc_->changeEmpresaId(*c.empresaIdTavkinDelivery);
  // Set before the pop, so the NON published below and any later state are ignored by this page.
  closed_ = true;
  // Copied first because the pop can destroy this page, after which configBloc_ could no longer be
  // read.
  auto configBloc = configBloc_;
  // The pushing side's future completes with true, while cancelar leaves it with an invalid
  // QVariant, so the two exits can be told apart.
  if (auto* router = Router::current()) router->pop(true);
  configBloc->changeStatus(ResponseState::non());
}

}  // namespace velquor
