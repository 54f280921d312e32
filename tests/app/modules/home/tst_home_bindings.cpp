/*
 * Builds an injector from a root module that binds one HTTP client and one settings store kept in
 * a temporary folder, then enters the home module on top of it. The test checks that each
 * feature's Datasource and the teclado repository come out as their concrete classes, and that the
 * blocs resolve. It then writes a fake server's address into the shared store and lets the panel
 * bloc poll it, which ties the bindings to one working request. The root module is entered before
 * the home module.
 */
#include "app/core/http_client.h"
#include "app/core/injector.h"
#include "app/modules/config/external/config_datasource.h"
#include "app/modules/config/presenter/config_bloc.h"
#include "app/modules/home/external/catalogo_datasource.h"
#include "app/modules/home/presenter/home_bloc.h"
#include "app/modules/home/presenter/home_module.h"
#include "app/modules/painel/external/painel_datasource.h"
#include "app/modules/painel/presenter/painel_bloc.h"
#include "app/modules/teclado/external/teclado_datasource.h"
#include "app/modules/teclado/infra/repositories/teclado_repository_impl.h"
#include "app/modules/teclado/presenter/teclado_bloc.h"
#include "app/shared/localstorage/local_storage_hive.h"
#include "support/fake_server.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

using namespace velquor;

namespace {

// The application-wide services, with the settings in a temporary folder.
class TestRoot : public Module {
 public:
  // The folder is kept so the storage factory in binds can be given it.
  explicit TestRoot(QString folder) : folder_(std::move(folder)) {}
  QString name() const override { return QStringLiteral("TestRoot"); }
  void binds(Binder& b) const override {
    b.singleton<HttpClient>([](Injector&) { return new HttpClient(); });
    // The lambda captures its own copy of the folder, so the factory needs nothing from TestRoot
    // once it has been bound.
    b.singleton<LocalStorageHive>([f = folder_](Injector&) { return new LocalStorageHive(f); });
  }

 private:
  QString folder_;
};

}  // namespace

class TestHomeBindings : public QObject {
  Q_OBJECT

 private slots:
  // Each feature's Datasource is found as its own implementation, and the
  // state objects are built on the shared client and store.
  void everyRoadIsWiredOnce() {
    // QTemporaryDir deletes the folder and the settings written to it when the test returns.
    QTemporaryDir dir;
    TestRoot root(dir.path());
    HomeModule home;
    Injector injector;
    injector.enter(root);
    injector.enter(home);

    // qobject_cast yields null when the bound object is not of that class, so a wrong binding
    // fails here rather than later.
    QVERIFY(qobject_cast<CatalogoDatasource*>(injector.get<home::Datasource>().get()));
    QVERIFY(qobject_cast<ConfigDatasource*>(injector.get<config::Datasource>().get()));
    QVERIFY(qobject_cast<PainelDatasource*>(injector.get<painel::Datasource>().get()));
    QVERIFY(qobject_cast<TecladoDatasource*>(injector.get<teclado::Datasource>().get()));
    QVERIFY(qobject_cast<TecladoRepositoryImpl*>(injector.get<TecladoRepository>().get()));

    const auto painel = injector.get<PainelBloc>();
    QVERIFY(painel);
    // Getting PainelBloc twice must return the same pointer, so the bloc is shared rather than
    // built on each request.
    QCOMPARE(injector.get<PainelBloc>(), painel);
    QVERIFY(injector.get<HomeBloc>() && injector.get<ConfigBloc>() && injector.get<TecladoBloc>());
    QCOMPARE(injector.get<TecladoBloc>(), injector.get<TecladoBloc>());

    // The bound panel road polls the server stored in the shared settings.
    FakeServer server;
    QVERIFY(server.start());
    server.setFallback(FakeServer::json(R"({"Mensagem":{"CodigoRetorno":1,"Mensagem":""},"Senhas":[]})"));
    auto store = injector.get<ILocalStorage>();
    // ILocalStorage and LocalStorageHive must be one object, so the ip and porta written through
    // the interface are the ones the panel's datasource reads.
    QCOMPARE(store.get(), static_cast<ILocalStorage*>(injector.get<LocalStorageHive>().get()));
    QCoro::waitFor(store->put(QStringLiteral("ip"), server.ip()));
    QCoro::waitFor(store->put(QStringLiteral("porta"), server.portText()));
    // The fallback answer has CodigoRetorno 1 and an empty list, which the road reports as SUCCESS
    // after exactly one request.
    QCoro::waitFor(painel->buscaSenhas());
    QCOMPARE(painel->senhas().status, Status::SUCCESS);
    QCOMPARE(server.requests().size(), 1);
  }
};

QTEST_GUILESS_MAIN(TestHomeBindings)
#include "tst_home_bindings.moc"
