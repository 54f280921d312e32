/*
 * Exercises Router and Injector on a small module tree. The root binds Hive, which is also
 * reachable as Storage. The start module binds a SharedBloc built from Storage. The settings and
 * keypad modules each bind their own cubit. init makes a fresh injector current, builds the tree
 * and pushes "/", so every test starts on the start page. The tests cover route resolution with
 * relative names and query parameters, push futures that complete on pop, module lifetimes tied to
 * open pages, and the application's own route table.
 */
#include "app/app_bloc.h"
#include "app/app_module.h"
#include "app/core/http_client.h"
#include "app/modules/config/presenter/pode_salvar_cubit.h"
#include "app/modules/config/presenter/som_cubit.h"
#include "app/core/cubit.h"
#include "app/core/injector.h"
#include "app/core/router.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velquor;

// A small module tree shaped like the application's: a root with shared
// services, a start page that is never popped, and modules that come and go.
namespace {

class Storage : public QObject {
  Q_OBJECT
};
// Hive derives from Storage, so a test can reach the one instance under both types.
class Hive : public Storage {
  Q_OBJECT
};
class SharedBloc : public QObject {
  Q_OBJECT
 public:
  explicit SharedBloc(std::shared_ptr<Storage> s) : storage(std::move(s)) {}
  std::shared_ptr<Storage> storage;
};
class FlagCubit : public Cubit<bool> {
  Q_OBJECT
 public:
  FlagCubit() : Cubit<bool>(false) {}
};
class TextCubit : public Cubit<QString> {
  Q_OBJECT
 public:
  TextCubit() : Cubit<QString>(QString()) {}
};

class StartModule : public Module {
 public:
  QString name() const override { return QStringLiteral("start"); }
  void binds(Binder& b) const override {
    // The singleton's factory pulls Storage from the injector, which only the root module binds,
    // as a Hive.
    b.singleton<SharedBloc>([](Injector& i) { return new SharedBloc(i.get<Storage>()); });
  }
  std::vector<PageRoute> routes() const override { return {{QStringLiteral("/"), QStringLiteral("Start.qml")}}; }
};
class SettingsModule : public Module {
 public:
  QString name() const override { return QStringLiteral("settings"); }
  void binds(Binder& b) const override {
    b.singleton<FlagCubit>([](Injector&) { return new FlagCubit; });
  }
  std::vector<PageRoute> routes() const override { return {{QStringLiteral("/"), QStringLiteral("Settings.qml")}}; }
};
class KeypadModule : public Module {
 public:
  QString name() const override { return QStringLiteral("keypad"); }
  void binds(Binder& b) const override {
    b.singleton<TextCubit>([](Injector&) { return new TextCubit; });
  }
  std::vector<PageRoute> routes() const override {
    // Keypad has two pages; "/historico/" sits under the module's mount, giving
    // "/teclado/historico/".
    return {{QStringLiteral("/"), QStringLiteral("Keypad.qml")},
            {QStringLiteral("/historico/"), QStringLiteral("History.qml")}};
  }
};
class RootModule : public Module {
 public:
  QString name() const override { return QStringLiteral("root"); }
  void binds(Binder& b) const override {
    b.singleton<Hive>([](Injector&) { return new Hive; });
  }
  // Mounts hold pointers to the modules held as members here, so the tree must outlive the router
  // built on it.
  std::vector<Mount> mounts() const override {
    return {{QStringLiteral("/"), &start}, {QStringLiteral("/config/"), &settings},
            {QStringLiteral("/teclado/"), &keypad}};
  }
  StartModule start;
  SettingsModule settings;
  KeypadModule keypad;
};

}  // namespace

class TestNavigation : public QObject {
  Q_OBJECT

 private slots:
  // Each test gets a new injector, tree and router, and starts on the start page.
  void init() {
    injector = std::make_unique<Injector>();
    Injector::setCurrent(injector.get());
    root = std::make_unique<RootModule>();
    router = std::make_unique<Router>(*injector, *root);
    router->push(QStringLiteral("/"));
  }
  void cleanup() {
    // The router goes first, as it is built from the injector and the tree.
    router.reset();
    injector.reset();
    root.reset();
  }

  void routesResolve_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QVariant>("retry");
    QTest::newRow("start") << "/" << "/" << "/" << "Start.qml" << QVariant();
    QTest::newRow("settings") << "/" << "/config/" << "/config/" << "Settings.qml" << QVariant();
    QTest::newRow("settings retry once") << "/" << "/config/?retry=once" << "/config/" << "Settings.qml" << QVariant("once");
    QTest::newRow("settings retry other") << "/" << "/config/?retry=twice" << "/config/" << "Settings.qml" << QVariant("twice");
    QTest::newRow("keypad") << "/" << "/teclado/" << "/teclado/" << "Keypad.qml" << QVariant();
    // A name without a leading slash is resolved against the current route, here the keypad's.
    QTest::newRow("relative history") << "/teclado/" << "historico/" << "/teclado/historico/" << "History.qml" << QVariant();
    QTest::newRow("full history") << "/" << "/teclado/historico/" << "/teclado/historico/" << "History.qml" << QVariant();
    // An empty expected route means resolve must fail.
    QTest::newRow("unknown") << "/" << "/nada/" << "" << "" << QVariant();
  }

  void routesResolve() {
    QFETCH(QString, from);
    QFETCH(QString, name);
    QFETCH(QString, route);
    QFETCH(QString, page);
    QFETCH(QVariant, retry);
    // Only routes other than "/" are pushed, since init already opened the start page.
    if (from != QStringLiteral("/")) router->push(from);
    const auto resolved = router->resolve(name);
    if (route.isEmpty()) {
      QVERIFY(!resolved);
      return;
    }
    QVERIFY(resolved);
    QCOMPARE(resolved->route, route);
    QCOMPARE(resolved->page, page);
    // A missing "retry" parameter yields an invalid QVariant, which matches the rows that have
    // none.
    QCOMPARE(resolved->params.value(QStringLiteral("retry")), retry);
  }

  void retryFlagReachesThePage() {
    QSignalSpy pushed(router.get(), &Router::pagePushed);
    router->push(QStringLiteral("/config/?retry=once"));
    QCOMPARE(pushed.count(), 1);
    // pagePushed carries the page file, then a property map with the resolved route and its
    // parameters.
    QCOMPARE(pushed.at(0).at(0).toString(), QStringLiteral("Settings.qml"));
    const QVariantMap props = pushed.at(0).at(1).toMap();
    QCOMPARE(props.value(QStringLiteral("route")).toString(), QStringLiteral("/config/"));
    QCOMPARE(props.value(QStringLiteral("params")).toMap().value(QStringLiteral("retry")).toString(),
             QStringLiteral("once"));
  }

  void pushCompletesWithThePoppedValue() {
    QFuture<QVariant> future = router->push(QStringLiteral("/config/"));
    // Depth counts the start page, so one push gives 2.
    QCOMPARE(router->depth(), 2);
    QVERIFY(!future.isFinished());
    router->pop(true);
    QVERIFY(future.isFinished());
    QCOMPARE(future.resultCount(), 1);
    QCOMPARE(future.result(), QVariant(true));

    QFuture<QVariant> cancelled = router->push(QStringLiteral("/config/"));
    // A pop with no value still finishes the future, with an invalid result.
    router->pop();
    QVERIFY(cancelled.isFinished());
    QVERIFY(!cancelled.result().isValid());  // closed without a value
  }

  void theStartPageCannotBePopped() {
    QVERIFY(!router->canPop());
    // Popping the start page is ignored, so depth and route stay unchanged.
    router->pop(QVariant(1));
    QCOMPARE(router->depth(), 1);
    QCOMPARE(router->currentRoute(), QStringLiteral("/"));
    router->push(QStringLiteral("/teclado/"));
    QVERIFY(router->canPop());
  }

  void aModuleIsFreshAfterItWasLeft() {
    router->push(QStringLiteral("/config/"));
    auto first = injector->get<FlagCubit>();
    QVERIFY(first);
    first->change(true);
    QCOMPARE(injector->get<FlagCubit>(), first);  // one instance while open
    QPointer<FlagCubit> watch(first.get());
    // The test drops its own reference first, so the module is the only holder and the pop can
    // destroy the cubit.
    first.reset();
    router->pop();
    QVERIFY(watch.isNull());  // discarded with its module
    QVERIFY(!injector->isLive(root->settings));

    router->push(QStringLiteral("/config/"));
    auto second = injector->get<FlagCubit>();
    QVERIFY(second);
    // A new visit builds a new cubit at its initial false, not the true set before.
    QCOMPARE(second->value(), false);
  }

  void aModuleLivesWhileAnyOfItsPagesIsOpen() {
    router->push(QStringLiteral("/teclado/"));
    auto text = injector->get<TextCubit>();
    text->change(QStringLiteral("42"));
    router->push(QStringLiteral("historico/"));
    QCOMPARE(router->currentRoute(), QStringLiteral("/teclado/historico/"));
    // Popping History leaves the keypad page open, so its module and cubit survive.
    router->pop();  // back on the keypad: same instance, same value
    QCOMPARE(injector->get<TextCubit>(), text);
    QCOMPARE(injector->get<TextCubit>()->value(), QStringLiteral("42"));
    router->pop();
    // Leaving the last keypad page ends the module; the start module stays live.
    QVERIFY(!injector->isLive(root->keypad));
    QVERIFY(injector->get<SharedBloc>());  // the start page's module stays
  }

  void sharedInstancesSurviveNavigation() {
    auto bloc = injector->get<SharedBloc>();
    auto viaInterface = injector->get<Storage>();
    auto viaClass = injector->get<Hive>();
    QVERIFY(bloc && viaInterface && viaClass);
    // Cast to QObject* to compare pointers held under different types.
    QCOMPARE(static_cast<QObject*>(viaInterface.get()), static_cast<QObject*>(viaClass.get()));
    QCOMPARE(bloc->storage, viaInterface);
    // The last push is relative, so it opens the keypad's history page.
    for (const char* r : {"/config/", "/teclado/", "historico/"}) router->push(QString::fromLatin1(r));
    while (router->canPop()) router->pop();
    QCOMPARE(injector->get<SharedBloc>(), bloc);
    QCOMPARE(injector->get<Storage>(), viaInterface);
  }

  void unboundTypeIsReportedNotBuilt() {
    // Asking for a type whose module is not open logs a critical message and returns null instead
    // of building one.
    QTest::ignoreMessage(QtCriticalMsg, "Injector: no live module binds TextCubit");
    QVERIFY(!injector->get<TextCubit>());  // keypad module is not open
  }

  void applicationRouteTable() {
    // The application's own tree: every route resolves to its module and screen.
    Injector appInjector;
    QTemporaryDir settings;
    // The settings folder is temporary, so the module reads no earlier saved settings.
    AppModule app(settings.path());
    Router appRouter(appInjector, app);
    // routes() must list the application's routes in exactly this order.
    const QStringList expected{"/", "/config/", "/teclado/", "/teclado/historico/", "/painel/", "/painel/zelvar/"};
    QStringList routes;
    for (const auto& r : appRouter.routes()) routes << r;
    QCOMPARE(routes, expected);
    for (const auto& r : expected) {
      const auto resolved = appRouter.resolve(r);
      QVERIFY2(resolved, qPrintable(r));
      QCOMPARE(resolved->route, r);
    }
    QVERIFY(appInjector.get<AppBloc>());
    QVERIFY(appInjector.get<HttpClient>());
    // The application's client waits 30 s for a connection.
    QCOMPARE(appInjector.get<HttpClient>()->connectTimeoutMs(), 30000);

    // The settings screen's enable flag is fresh on every visit; the setting
    // holders of the start screen's module are the same all run long.
    appRouter.push(QStringLiteral("/"));
    // Taken while the start page is open; it must be the same instance after the settings page
    // comes and goes.
    auto som = appInjector.get<SomCubit>();
    appRouter.push(QStringLiteral("/config/"));
    auto first = appInjector.get<PodeSalvarCubit>();
    first->change(true);
    appRouter.pop();
    // The test's reference is released only after the pop, so the next visit's cubit must still
    // start fresh at false.
    first.reset();
    appRouter.push(QStringLiteral("/config/?retry=once"));
    QCOMPARE(appInjector.get<PodeSalvarCubit>()->value(), false);
    QCOMPARE(appInjector.get<SomCubit>(), som);
    appRouter.pop();
  }

 private:
  // Reset in cleanup with the router first, since it refers to both of the others.
  std::unique_ptr<Injector> injector;
  std::unique_ptr<RootModule> root;
  std::unique_ptr<Router> router;
};

QTEST_GUILESS_MAIN(TestNavigation)
#include "tst_navigation.moc"
