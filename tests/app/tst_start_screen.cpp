/*
 * Drives the start screen and the settings screen end to end through AppHarness. A harness can
 * seed a settings folder, run a ticket server whose answers can be set or made to fail, and read
 * back which keys were written and in what order. A process-wide message handler gathers "Setting"
 * warnings and "once" info messages so cases can count them. The SnackBarMessenger queue is shared
 * by all apps in the run and is emptied after each case. The private helpers wrap the settings and
 * keypad drivers, so each step can be checked with QVERIFY.
 */
#include "app/modules/config/presenter/config_bloc.h"
#include "app/modules/config/presenter/num_senhas_bot_cubit.h"
#include "app/modules/config/presenter/num_senhas_top_cubit.h"
#include "app/modules/config/presenter/piscar_senha_cubit.h"
#include "app/modules/config/presenter/som_cubit.h"
#include "app/modules/config/presenter/tipo_app_cubit.h"
#include "app/modules/config/presenter/voz_cubit.h"
#include "app/modules/home/external/catalogo_datasource.h"
#include "app/modules/home/presenter/home_bloc.h"
#include "app/shared/components/tavkin_snackbar.h"
#include "app/shared/localstorage/local_storage_hive.h"
#include "support/app_harness.h"
#include "support/check.h"
#include "support/keypad_driver.h"
#include "support/settings_driver.h"
#include "support/fake_server.h"
#include "support/test_pki.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace velquor;

namespace {
// The order in which a full save writes its keys. Cases compare written keys against it, so a save
// that skips, adds or reorders a key fails.
const QStringList kSavedOrder{"ip", "porta", "tipoApp", "tipoTeclado", "orientacao", "piscar", "fullscreen",
                              "numSenhasTop", "som", "numSenhasBot", "voz"};

// Cleared in init, so each case counts only its own messages.
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;
// Keeps warnings that start with "Setting" and info messages that are exactly "once". Every
// message is then forwarded to the previous handler, so normal test output is kept. g_previous
// must be set first, which initTestCase does.
void collect(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
  if (type == QtWarningMsg && msg.startsWith(QStringLiteral("Setting"))) g_warnings << msg;
  if (type == QtInfoMsg && msg == QStringLiteral("once")) g_warnings << msg;
  g_previous(type, context, msg);
}
}  // namespace

// The start screen and the settings screen, driven as a person would, against
// our ticket server and a real settings folder.
class TestStartScreen : public QObject {
  Q_OBJECT

 private slots:
  // The handler is installed once for the whole run. The shared messenger is obtained here, before
  // any app is started.
  void initTestCase() {
    g_previous = qInstallMessageHandler(collect);
    SnackBarMessenger::instance();
  }
  // Each case gets a new AppHarness and an empty warning list.
  void init() {
    h = std::make_unique<AppHarness>();
    g_warnings.clear();
  }
  void cleanup() {
    h.reset();
    // The bars' queue outlives each app: a bar left by one case must not
    // appear in the next one's screens.
    SnackBarMessenger::instance()->clear();
  }

  // With nothing seeded, the app stays on "/" with the prompt and company id 0.
  void firstRunShowsThePrompt() {
    QVERIFY(h->startApp());
    QTRY_VERIFY(h->item("configPrompt") && h->item("configPrompt")->isVisible());
    QCOMPARE(h->route(), QStringLiteral("/"));
    QCOMPARE(h->app().injector().get<HomeBloc>()->empresaId(), 0);
    // The holders keep their initial values.
    QCOMPARE(h->app().injector().get<SomCubit>()->value(), 1);
    QCOMPARE(h->app().injector().get<TipoAppCubit>()->value(), TipoApp::painel);
    QVERIFY(shoot("prompt"));
  }

  // The route depends on tipoApp and the company. "teclado" goes to the keypad route whatever the
  // company. "painel" with 401 gets the branded panel route and with 402 the plain one. An empty
  // tipoApp seeds nothing, so the app's own default decides.
  void modeScreenFollowsSettingsAndCompany_data() {
    QTest::addColumn<QString>("tipoApp");
    QTest::addColumn<int>("empresa");
    QTest::addColumn<QString>("route");
    QTest::newRow("keypad, any company") << "teclado" << 401 << "/teclado/";
    QTest::newRow("panel, branded company") << "painel" << 401 << "/painel/zelvar/";
    QTest::newRow("panel, other company") << "painel" << 402 << "/painel/";
    QTest::newRow("panel by default") << "" << 7 << "/painel/";
  }

  void modeScreenFollowsSettingsAndCompany() {
    QFETCH(QString, tipoApp);
    QFETCH(int, empresa);
    QFETCH(QString, route);
    // The company comes from the server's answer, so it is set before the server starts.
    h->serverConfig().empresa = empresa;
    QVERIFY(h->startServer());
    h->seedServerAddress();
    if (!tipoApp.isEmpty()) h->seed({{"tipoApp", tipoApp}});
    QVERIFY(h->startApp());
    QTRY_COMPARE(h->route(), route);
    // Depth 2 means the mode screen sits on top of the start screen.
    QCOMPARE(h->app().router().depth(), 2);
    // The theme came from the server, and the consumed SUCCESS was cleared.
    QCOMPARE(h->app().injector().get<ConfigBloc>()->config().status, Status::NON);
  }

  // A server answering company 0 is handled like no server. The prompt shows and only the root
  // page is on the stack.
  void companyZeroIsTheSameAsNoServer() {
    h->serverConfig().empresa = 0;
    QVERIFY(h->startServer());
    h->seedServerAddress();
    QVERIFY(h->startApp());
    QTRY_VERIFY(h->item("configPrompt") && h->item("configPrompt")->isVisible());
    QCOMPARE(h->app().router().depth(), 1);
  }

  void catalogsOnlyForModuleThree_data() {
    QTest::addColumn<int>("modulo");
    QTest::addColumn<bool>("fetched");
    QTest::newRow("module 3") << 3 << true;
    QTest::newRow("module 2") << 2 << false;
  }

  // The listener records, on the first non-zero company id, whether the catalog stream already
  // held a value. With module 3 the catalogs were fetched before the id was published; with module
  // 2 they were not.
  void catalogsOnlyForModuleThree() {
    QFETCH(int, modulo);
    QFETCH(bool, fetched);
    h->serverConfig().modulo = modulo;
    QVERIFY(h->startServer());
    h->seedServerAddress();
    QVERIFY(h->startApp());
    auto home = h->app().injector().get<HomeBloc>();
    // What the catalog stream held when the company identifier arrived.
    std::optional<bool> catalogStateAtPublication;
    // The listener's context lives on the stack for the whole case, past the wait that reads the
    // captured optional.
    QObject probe;
    home->empresaIdStream().listen(&probe, [&](qint64 id) {
      if (id != 0 && !catalogStateAtPublication) catalogStateAtPublication = home->listaCatalogosStream().hasValue();
    });
    QTRY_VERIFY(catalogStateAtPublication.has_value());
    QCOMPARE(*catalogStateAtPublication, fetched);
    QVERIFY(!home->hasCatalogos());  // no catalog service here: the panel works without
    QTRY_COMPARE(h->route(), QStringLiteral("/painel/"));
  }

  void unreachableServerRetriesFromTheSettingsScreen() {
    QVERIFY(h->startServer());
    h->serverConfig().empresa = 402;
    h->seedServerAddress();
    h->seed({{"tipoApp", "teclado"}, {"som", "3"}});
    h->failConfigRequests(1);  // the start screen's fetch fails, the retry succeeds
    QVERIFY(h->startApp());
    // The "once" info message must be logged at least once during this startup.
    QTRY_VERIFY(g_warnings.contains(QStringLiteral("once")));
    // Saved and closed without anyone touching it; the stored mode was kept.
    QTRY_COMPARE(h->route(), QStringLiteral("/teclado/"));
    QCOMPARE(h->app().router().depth(), 2);
    // Two config requests: the failed start-screen fetch and the successful retry.
    QCOMPARE(h->configRequests(), 2);
    h->stopApp();
    QCOMPARE(h->storedValues().value("tipoApp"), QStringLiteral("teclado"));
    QCOMPARE(h->storedValues().value("som"), QStringLiteral("3"));
    // mid keeps the last eleven written keys, so earlier writes are allowed as long as the save
    // ends with every key in kSavedOrder's order.
    QCOMPARE(h->writtenKeys().mid(h->writtenKeys().size() - kSavedOrder.size()), kSavedOrder);
  }

  // With empty fields Salvar is disabled. One filled field is not enough; both must be filled.
  void salvarNeedsAddressAndPort() {
    QVERIFY(h->startApp());
    QVERIFY(openSettingsFromPrompt());
    auto* salvar = h->item("salvarButton");
    QVERIFY(shoot("settings"));
    QVERIFY(!salvar->isEnabled());
    QVERIFY(type("ipField", " "));
    QVERIFY(!salvar->isEnabled());
    QVERIFY(type("portaField", " "));
    QTRY_VERIFY(salvar->isEnabled());  // a single space counts
  }

  // The port of a server that was started and then stopped gives an address nothing answers on.
  // Saving must then show the connection error bar, stay on "/config/" and write no key.
  void failedSalvarShowsTheErrorAndWritesNothing() {
    QVERIFY(h->startServer());
    const quint16 deadPort = h->serverPort();
    h->stopServer();
    QVERIFY(h->startApp());
    QVERIFY(openSettingsFromPrompt());
    QVERIFY(type("ipField", "127.0.0.1"));
    QVERIFY(type("portaField", QString::number(deadPort)));
    // The spy is created before the click, so the barShown emission caused by it is not missed.
    QSignalSpy bars(SnackBarMessenger::instance(), &SnackBarMessenger::barShown);
    QTRY_VERIFY(h->item("salvarButton")->isEnabled());
    QVERIFY(click("salvarButton"));
    QTRY_VERIFY(!bars.isEmpty());
    QCOMPARE(bars.first().at(0).toString(), QStringLiteral("Erro na conexão com servidor"));
    QCOMPARE(h->route(), QStringLiteral("/config/"));
    QTRY_VERIFY(h->item("salvarButton")->isVisible());
    h->stopApp();
    QVERIFY(h->writtenKeys().isEmpty());
  }

  // tipoApp and numSenhasTop are set through the configState object, not the fields. The save must
  // push the keypad screen once even though the company is published again. The stored values must
  // then come back after a restart.
  void savingFromThePromptOpensTheModeScreenOnceAndSurvivesARestart() {
    QVERIFY(h->startServer());
    QVERIFY(h->startApp());
    QVERIFY(openSettingsFromPrompt());
    QVERIFY(type("ipField", "127.0.0.1"));
    QVERIFY(type("portaField", QString::number(h->serverPort())));
    auto* state = h->object("configState");
    state->setProperty("tipoApp", "teclado");
    state->setProperty("numSenhasTop", 2);
    QSignalSpy pushed(&h->app().router(), &Router::pagePushed);
    QTRY_VERIFY(h->item("salvarButton")->isEnabled());
    QVERIFY(click("salvarButton"));
    QTRY_COMPARE(h->route(), QStringLiteral("/teclado/"));
    QTest::qWait(300);  // the reload after closing publishes the company again
    QCOMPARE(h->app().router().depth(), 2);
    int modeScreens = 0;
    // A bool adds as 0 or 1, so this counts the pushes whose route is "/teclado/".
    for (const auto& call : pushed) modeScreens += call.at(1).toMap().value("route") == QStringLiteral("/teclado/");
    QCOMPARE(modeScreens, 1);

    h->stopApp();
    // A save from an empty folder writes exactly the keys in kSavedOrder, in that order, and
    // nothing else.
    QCOMPARE(h->writtenKeys(), kSavedOrder);
    const auto stored = h->storedValues();
    QCOMPARE(stored.value("ip"), QStringLiteral("127.0.0.1"));
    QCOMPARE(stored.value("tipoApp"), QStringLiteral("teclado"));
    QCOMPARE(stored.value("numSenhasTop"), QStringLiteral("2"));
    QCOMPARE(stored.value("fullscreen"), QStringLiteral("false"));  // the holder's initial value

    // A fresh start reads it back.
    QVERIFY(h->startApp());
    // The keypad route and numSenhasTop 2 come back from the stored file alone, with no field
    // typed.
    QTRY_COMPARE(h->route(), QStringLiteral("/teclado/"));
    QCOMPARE(h->app().injector().get<NumSenhasTopCubit>()->value(), 2);
  }

  // After "Salvar" from the prompt the start screen loads again, with its
  // progress indicator up the whole time; a catalog service that takes the
  // request and never answers only delays the mode screen until the limit.
  void reloadAfterSavingShowsProgressUntilTheModeScreen() {
    // A TLS catalog server on a test PKI. The handler records whether homeProgress was visible and
    // running, and which route was shown, as the request came in.
    TestPki pki;
    QVERIFY2(pki.ok(), qPrintable(pki.error()));
    FakeServer catalogs;
    QVERIFY(catalogs.startTls(pki.serverCertificate(), pki.serverKey()));
    // What the app showed as the catalog request arrived.
    std::optional<bool> progressWhileWaiting;
    QString routeWhileWaiting;
    catalogs.setHandler([&](const SeenRequest&) {
      auto* progress = h->item("homeProgress");
      progressWhileWaiting = progress && progress->isVisible() && progress->property("running").toBool();
      routeWhileWaiting = h->route();
      return FakeAnswer{200, "{}", "application/json", 3'600'000};
    });
    // Set before startApp. The guard unsets them on every exit from the case, including an early
    // return from a failed check, so later cases do not see them.
    qputenv("VELQUOR_CATALOG_URL", catalogs.httpsBase().toUtf8());
    qputenv("VELQUOR_CATALOG_CA_FILE", pki.caFile().toUtf8());
    const auto unset = qScopeGuard([] {
      qunsetenv("VELQUOR_CATALOG_URL");
      qunsetenv("VELQUOR_CATALOG_CA_FILE");
    });
    h->serverConfig().modulo = 3;
    QVERIFY(h->startServer());
    QVERIFY(h->startApp());
    // The request limit is cut to 300 ms once the app exists. The expected failure warning is
    // declared, so QTest does not report it.
    h->app().injector().get<CatalogoDatasource>()->setRequestLimitMs(300);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^CatalogosRepository.getCatalogos failed: ")));

    QVERIFY(openSettingsFromPrompt());
    QVERIFY(type("ipField", "127.0.0.1"));
    QVERIFY(type("portaField", QString::number(h->serverPort())));
    QTRY_VERIFY(h->item("salvarButton")->isEnabled());
    QVERIFY(click("salvarButton"));
    QTRY_VERIFY_WITH_TIMEOUT(progressWhileWaiting.has_value(), 10000);
    QVERIFY(*progressWhileWaiting);
    // The request arrived while the app was still on "/", so the reload had not yet opened a mode
    // screen.
    QCOMPARE(routeWhileWaiting, QStringLiteral("/"));

    QTRY_COMPARE_WITH_TIMEOUT(h->route(), QStringLiteral("/painel/"), 10000);
    // Exactly one catalog request: the limit ends the wait without a second attempt.
    QCOMPARE(catalogs.requests().size(), 1);
    QVERIFY(!h->app().injector().get<HomeBloc>()->hasCatalogos());
  }

  // Saving from "/config/" pushed over the panel must end with depth 2 on the keypad route, not
  // with the panel kept underneath it.
  void savingFromAModeScreenKeepsOneModeScreen() {
    QVERIFY(h->startServer());
    h->seedServerAddress();
    QVERIFY(h->startApp());
    QTRY_COMPARE(h->route(), QStringLiteral("/painel/"));
    h->app().router().push(QStringLiteral("/config/"));
    QTRY_COMPARE(h->page(), QStringLiteral("configPage"));
    h->object("configState")->setProperty("tipoApp", "teclado");
    QTRY_VERIFY(h->item("salvarButton")->isEnabled());
    QVERIFY(click("salvarButton"));
    QTRY_COMPARE(h->route(), QStringLiteral("/teclado/"));
    QTest::qWait(300);
    // The panel underneath was closed, so it neither polls nor chimes any more.
    QCOMPARE(h->app().router().depth(), 2);
  }

  // Cancel goes back to "/". The holder keeps the "teclado" set through configState, but stopping
  // the app shows no key was written.
  void cancelKeepsHolderChangesButNotTheStore() {
    QVERIFY(h->startApp());
    QVERIFY(openSettingsFromPrompt());
    h->object("configState")->setProperty("tipoApp", "teclado");
    QVERIFY(click("cancelarButton"));
    QTRY_COMPARE(h->route(), QStringLiteral("/"));
    QCOMPARE(h->app().injector().get<TipoAppCubit>()->value(), TipoApp::teclado);
    h->stopApp();
    QVERIFY(h->writtenKeys().isEmpty());
  }

  // A second LocalStorageHive is opened on the same folder and waited on before the app starts.
  // The app must then show storeError with that text and hide homeProgress, rather than waiting
  // for the folder.
  void lockedSettingsAreExplainedNotAwaitedForEver() {
    LocalStorageHive other(h->settingsFolder());  // another instance holds them
    QVERIFY(QCoro::waitFor(other.whenOpen()));
    QVERIFY(h->startApp());
    QTRY_VERIFY(h->item("storeError") && h->item("storeError")->isVisible());
    QVERIFY(h->item("storeErrorText")->property("text").toString().contains(QStringLiteral("já está aberto")));
    QVERIFY(!h->item("homeProgress")->isVisible());
    QVERIFY(shoot("settings-locked"));
  }

  // "voz" is on only when it reads "true"; files saved before it existed
  // have none and start without the spoken call, their other keys as they were.
  void storedVoiceSetting_data() {
    QTest::addColumn<QString>("voz");  // null: no "voz" in the file
    QTest::addColumn<bool>("on");
    QTest::newRow("file from before") << QString() << false;
    QTest::newRow("true") << "true" << true;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("unreadable") << "sim" << false;
  }

  // The other keys hold values unlike their defaults, so the checks also show they load unchanged
  // whatever voz holds.
  void storedVoiceSetting() {
    QFETCH(QString, voz);
    QFETCH(bool, on);
    QVERIFY(h->startServer());
    h->seedServerAddress();
    QMap<QString, QString> stored{{"tipoApp", "painel"}, {"tipoTeclado", "numerico"}, {"orientacao", "vertical"},
                                  {"piscar", "false"}, {"fullscreen", "false"}, {"numSenhasTop", "2"},
                                  {"som", "4"}, {"numSenhasBot", "1"}};
    // isNull, not isEmpty, is the test, so only the "file from before" row leaves voz out of the
    // file.
    if (!voz.isNull()) stored.insert("voz", voz);
    h->seed(stored);
    QVERIFY(h->startApp());
    QTRY_COMPARE(h->route(), QStringLiteral("/painel/"));
    Injector& i = h->app().injector();
    QCOMPARE(i.get<VozCubit>()->value(), on);
    QCOMPARE(i.get<SomCubit>()->value(), 4);
    QCOMPARE(i.get<NumSenhasBotCubit>()->value(), 1);
    QCOMPARE(i.get<PiscarSenhaCubit>()->value(), false);
  }

  // "dois" for som and "quiosque" for tipoApp cannot be read. som falls back to 1 and tipoApp to
  // the panel route, while numSenhasTop 2 still loads. Each unreadable key logs exactly one
  // "Setting" warning naming it.
  void unreadableSettingFallsBackToItsDefault() {
    QVERIFY(h->startServer());
    h->seedServerAddress();
    h->seed({{"som", "dois"}, {"numSenhasTop", "2"}, {"tipoApp", "quiosque"}});
    QVERIFY(h->startApp());
    QTRY_COMPARE(h->route(), QStringLiteral("/painel/"));
    QCOMPARE(h->app().injector().get<SomCubit>()->value(), 1);
    QCOMPARE(h->app().injector().get<NumSenhasTopCubit>()->value(), 2);
    QCOMPARE(g_warnings.filter(QStringLiteral("\"som\"")).size(), 1);
    QCOMPARE(g_warnings.filter(QStringLiteral("\"tipoApp\"")).size(), 1);
  }

 private:
  // Waits for the settings button, clicks it, then waits for configPage and its Salvar button.
  // Each HELPER check ends the helper early when it fails, and nodiscard makes callers check the
  // result.
  [[nodiscard]] bool openSettingsFromPrompt() {
    HELPER_TRY_VERIFY(h->item("settingsButton") && h->item("settingsButton")->isVisible());
    HELPER_VERIFY(click("settingsButton"));
    HELPER_TRY_COMPARE(h->page(), QStringLiteral("configPage"));
    HELPER_TRY_VERIFY(h->item("salvarButton"));
    return true;
  }
  // Thin wrappers that apply the shared drivers to the current harness.
  [[nodiscard]] bool click(const char* name) { return settings::click(*h, name); }
  void scrollTo(QQuickItem* item) { settings::scrollTo(item); }
  [[nodiscard]] bool type(const char* field, const QString& text) { return settings::type(*h, field, text); }
  [[nodiscard]] bool shoot(const QString& name) { return keypad::shoot(*h, name); }

  // Rebuilt in init and destroyed in cleanup, so each case starts a fresh app.
  std::unique_ptr<AppHarness> h;
};

QTEST_MAIN(TestStartScreen)
#include "tst_start_screen.moc"
