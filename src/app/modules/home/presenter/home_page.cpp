/*
 * Drives the start screen. On construction it waits for the settings store, reads the stored
 * address and port, asks the configuration server for the company and theme, and fetches catalogs
 * when the configuration calls for them. The outcome is published as a company identifier on
 * HomeBloc. onEmpresaId then shows the prompt or schedules a single navigation to the screen
 * chosen by modeRoute. loads_, promptSettingsOpen_ and navigationPending_ keep a running load, an
 * open settings screen and a scheduled navigation from overriding one another.
 */
#include "home_page.h"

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
#include "app/modules/config/presenter/som_cubit.h"
#include "app/modules/config/presenter/tipo_app_cubit.h"
#include "app/modules/config/presenter/tipo_teclado_cubit.h"
#include "app/modules/home/presenter/home_bloc.h"
#include "app/shared/localstorage/local_storage_hive.h"
#include "app/shared/localstorage/local_storage_interface.h"

#include <QDebug>
#include <QPointer>
#include <QScopeGuard>
#include <qcoro/qcorofuture.h>

namespace velquor {

namespace {
// Company identifier whose panel opens /painel/zelvar/ instead of /painel/ in modeRoute.
constexpr qint64 kBrandedCompany = 401;
}

// Locked has its own text and both folder kinds share one; every other kind falls through to the
// generic text.
QString storeErrorText(const StorageError& error) {
  switch (error.kind) {
    case StorageError::Kind::Locked:
      return QStringLiteral("O Velquor já está aberto neste computador. "
                            "Feche a outra janela do aplicativo e abra-o novamente.");
    case StorageError::Kind::FolderUnavailable:
    case StorageError::Kind::FolderNotWritable:
      return QStringLiteral("Não foi possível gravar as configurações na pasta de documentos. "
                            "Verifique as permissões da pasta e abra o aplicativo novamente.");
    default:
      break;
  }
  return QStringLiteral("Não foi possível abrir as configurações do aplicativo. "
                        "Verifique a pasta de documentos e abra o aplicativo novamente.");
}

HomePageState::HomePageState(QObject* parent) : QObject(parent) {
  Injector& i = Injector::current();
  // Looked up in this order; the first request opens the settings store.
  storage_ = i.get<ILocalStorage>();
  homeBloc_ = i.get<HomeBloc>();
  tipoAppCubit_ = i.get<TipoAppCubit>();
  tipoTecladoCubit_ = i.get<TipoTecladoCubit>();
  orientacaoSenhaCubit_ = i.get<OrientacaoSenhaCubit>();
  piscarSenhaCubit_ = i.get<PiscarSenhaCubit>();
  numSenhasTopCubit_ = i.get<NumSenhasTopCubit>();
  numSenhasBotCubit_ = i.get<NumSenhasBotCubit>();
  somCubit_ = i.get<SomCubit>();
  fullscreenCubit_ = i.get<FullscreenCubit>();
  appBloc_ = i.get<AppBloc>();
  configBloc_ = i.get<ConfigBloc>();
  localStorageHive_ = i.get<LocalStorageHive>();

  // Every published identifier reaches onEmpresaId, including the 0 that is published when no
  // address or port is stored.
  homeBloc_->empresaIdStream().listen(this, [this](qint64 id) { onEmpresaId(id); });
  // The returned task is dropped, so the load carries on after the constructor returns.
  carregarConfiguracoes();
}

HomePageState::~HomePageState() = default;

void HomePageState::setView(View view) {
  if (view_ == view) return;
  view_ = view;
  emit viewChanged();
}

QCoro::Task<void> HomePageState::carregarConfiguracoes() {
  // Checked after each await, because the page can be destroyed while the coroutine is suspended.
  QPointer<HomePageState> self(this);
  // The progress indicator stays up for the whole load, whatever company
  // identifier arrives meanwhile; the load's own outcome replaces it.
  ++loads_;
  setView(View::Loading);
  // Runs on every exit path, early returns included, and goes through self because the object may
  // be gone by then.
  const auto done = qScopeGuard([self] {
    if (self) --self->loads_;
  });
  // A local copy of the shared pointer keeps the store alive across the awaits even if the page is
  // destroyed.
  auto storage = storage_;
  if (!co_await storage->whenOpen()) {
    if (!self) co_return;
    const auto error = storage->openError();
    qCWarning(lcHome).noquote() << "Settings could not be opened:" << (error ? error->message : QString());
    storeError_ = error ? storeErrorText(*error) : storeErrorText(StorageError{});
    setView(View::StoreError);
    co_return;
  }
  const StoredSettings settings = co_await readStoredSettings(*storage);
  const QString ip = co_await storage->get(QStringLiteral("ip"));
  const QString porta = co_await storage->get(QStringLiteral("porta"));
  if (!self) co_return;
  if (ip.isEmpty() || porta.isEmpty()) {
    homeBloc_->changeEmpresaId(0);
    co_return;
  }

  auto configBloc = configBloc_;
  co_await configBloc->configBuscar(ip, porta);
  if (!self) co_return;
  const ResponseState& state = configBloc->config();
  const auto* answer = state.dataAs<ResponseConfig>();
  // Usable only when the state is SUCCESS and carries a ResponseConfig whose configuracao has an
  // empresaIdTavkinDelivery.
  const bool usable = state.status == Status::SUCCESS && answer && answer->configuracao &&
                      answer->configuracao->empresaIdTavkinDelivery;
  if (!usable) {
    // The settings screen retries by itself and shows what went wrong.
    if (auto* router = Router::current()) router->push(QStringLiteral("/config/?retry=once"));
    co_return;
  }
  const Configuracao configuracao = *answer->configuracao;
  const qint64 empresaId = *configuracao.empresaIdTavkinDelivery;
  // Catalogs are fetched only when moduloSenhaPainel is 3. They are fetched before the identifier
  // is published, so navigate's log line already counts them.
  if (configuracao.moduloSenhaPainel == 3) {
    auto homeBloc = homeBloc_;
    co_await homeBloc->listaCatalogosBuscar(empresaId);
    if (!self) co_return;
  }
  // Publishing the identifier makes onEmpresaId schedule navigation through PostFrame, so the
  // screen opens after the theme and the holders below have been set.
  homeBloc_->changeEmpresaId(empresaId);
  appBloc_->changeTheme({configuracao.corPrimaria, configuracao.corSecundaria});
  publishToHolders(settings, Injector::current());
  if (auto* control = PlatformServices::windowControl()) control->setFullScreen(fullscreenCubit_->value());
  configBloc_->changeStatus(ResponseState::non());
}

void HomePageState::abrirConfiguracoes() { openSettingsFromPrompt(); }

QCoro::Task<void> HomePageState::openSettingsFromPrompt() {
  QPointer<HomePageState> self(this);
  auto* router = Router::current();
  // The flag stops a second settings screen from being pushed while one is already open.
  if (!router || promptSettingsOpen_) co_return;
  promptSettingsOpen_ = true;
  co_await router->push(QStringLiteral("/config/"));
  if (!self) co_return;
  promptSettingsOpen_ = false;
  // Once the awaited push completes, the settings are loaded again so that a newly entered address
  // takes effect.
  carregarConfiguracoes();
}

void HomePageState::onEmpresaId(qint64 id) {
  if (id == 0) {
    // With 0 (no address), the prompt is shown only when no load is running, because a running
    // load owns the view.
    if (loads_ == 0) setView(View::Prompt);
    return;
  }
  if (loads_ == 0) setView(View::Empty);
  // No navigation happens while the prompt's settings screen is open or while one is already
  // scheduled.
  if (promptSettingsOpen_ || navigationPending_) return;
  // Several identifiers within one frame open the screen once.
  navigationPending_ = true;
  PostFrame::run(this, [this] {
    navigationPending_ = false;
    // Checked again because the settings screen may have opened between scheduling and this frame.
    if (!promptSettingsOpen_) navigate();
  });
}

// Example: TipoApp::painel with company 401 gives /painel/zelvar/, and with any other company
// gives /painel/; any other TipoApp gives /teclado/.
QString HomePageState::modeRoute() const {
  if (tipoAppCubit_->value() != TipoApp::painel) return QStringLiteral("/teclado/");
  if (homeBloc_->empresaId() == kBrandedCompany) return QStringLiteral("/painel/zelvar/");
  return QStringLiteral("/painel/");
}

void HomePageState::navigate() {
  auto* router = Router::current();
  if (!router) return;
  // Exactly one mode screen stays alive: the one for the newest settings.
  while (router->canPop()) router->pop();
  const QString route = modeRoute();
  // Which screen, for which company and with how many catalogs: the first
  // thing to read in the logs of a screen that looks wrong.
  qCInfo(lcHome).noquote() << "Início: empresa" << homeBloc_->empresaId() << "-"
                    << homeBloc_->listaCatalogos().size() << "catálogos - abrindo" << route;
  router->push(route);
}

}  // namespace velquor
