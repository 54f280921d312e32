/*
 * Drives the app's own blocs, built by AppModule and reached through the injector, against ticket
 * servers running in the test process, once with SQLite and once with PostgreSQL through the
 * global data row. initTestCase starts a TLS catalog service signed by a test CA, points the app
 * at it through environment variables, builds the app and router, and stores the server address in
 * the app's local storage. init then opens a fresh database and Instance for each test, and
 * useInstance writes that instance's port into the same storage. Each test calls bloc methods
 * synchronously with QCoro::waitFor and checks the parsed answers the blocs keep.
 */
#include "app/app_module.h"
#include "app/core/router.h"
#include "app/modules/config/infra/model/response_config.h"
#include "app/modules/config/presenter/config_bloc.h"
#include "app/modules/home/infra/model/response_catalogos.h"
#include "app/modules/home/presenter/home_bloc.h"
#include "app/modules/painel/infra/model/response_painel.h"
#include "app/modules/painel/presenter/painel_bloc.h"
#include "app/modules/teclado/infra/model/response_teclado.h"
#include "app/modules/teclado/presenter/teclado_bloc.h"
#include "app/shared/localstorage/local_storage_hive.h"
#include "server/http_server.h"
#include "server/ticket_api.h"
#include "server/ticket_store.h"
#include "support/postgres_server.h"
#include "support/test_pki.h"

#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace velquor;

// The app's own exchange code against our own ticket server: the two must agree
// on every path, body and record.
class TestRoadAgainstServer : public QObject {
  Q_OBJECT

 private slots:
  // Each exchange against our server on either backend.
  void initTestCase_data() {
    // Global data, so every test function runs once per row: first against SQLite files, then
    // against PostgreSQL databases.
    QTest::addColumn<bool>("postgres");
    QTest::newRow("sqlite") << false;
    QTest::newRow("postgresql") << true;
  }

  void initTestCase() {
    QVERIFY2(pki.ok(), qPrintable(pki.error()));
    QVERIFY2(pg.start(), qPrintable(pg.error()));
    // Values the tests read back: configurationAndCatalogs expects modulo 3 and empresa 401 in the
    // app's parsed configuration.
    config.modulo = 3;
    config.empresa = 401;
    config.tempo = 30;

    // Company 401 has two catalogs, the first with a primary colour and the second without one;
    // any other company id, such as 9 below, is absent from the map.
    catalogApi = std::make_unique<server::CatalogApi>(QMap<qint64, QList<Catalogo>>{
        {401, {Catalogo{1, QStringLiteral("Caixa"), QStringLiteral("caixa.png"), QStringLiteral("112233"), std::nullopt},
               Catalogo{2, QStringLiteral("Retirada"), QStringLiteral("r.png"), std::nullopt, std::nullopt}}}});
    catalogs = std::make_unique<server::HttpServer>([this](const server::HttpRequest& r) { return catalogApi->handle(r); });
    // The catalog service speaks only TLS with the test PKI's server certificate; the app accepts
    // it because VELQUOR_CATALOG_CA_FILE names the test CA.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(pki.serverCertificate());
    tls.setPrivateKey(pki.serverKey());
    catalogs->setTls(tls);
    QVERIFY(catalogs->listen(QHostAddress::LocalHost, 0));
    // Set after listen so the chosen port is known, and before AppModule is built so the app can
    // pick both variables up.
    qputenv("VELQUOR_CATALOG_URL", QStringLiteral("https://127.0.0.1:%1").arg(catalogs->port()).toUtf8());
    qputenv("VELQUOR_CATALOG_CA_FILE", pki.caFile().toUtf8());

    // The injector is made current before the router is built on it; pushing "/" enters the root
    // route.
    app = std::make_unique<AppModule>(settings.path());
    Injector::setCurrent(&injector);
    router = std::make_unique<Router>(injector, *app);
    router->push(QStringLiteral("/"));
    // The host is stored once; only the port changes per test, through useInstance.
    QCoro::waitFor(injector.get<LocalStorageHive>()->put(QStringLiteral("ip"), QStringLiteral("127.0.0.1")));
  }
  void cleanupTestCase() {
    router.reset();
  }

  // A fresh database and server for each test.
  void init() {
    // A new PostgreSQL database or a new numbered SQLite file per test; an empty name means
    // createDatabase failed, and the message shown comes from pg.error. SQLite needs no password,
    // so it gets an empty one.
    QFETCH_GLOBAL(bool, postgres);
    database = postgres ? pg.createDatabase() : data.filePath(QStringLiteral("t%1.sqlite").arg(++files));
    QVERIFY2(!database.isEmpty(), qPrintable(pg.error()));
    password = postgres ? pg.password() : QString();
    tickets = std::make_unique<Instance>();
    QVERIFY(tickets->start(database, password, config));
    useInstance(*tickets);
  }
  void cleanup() { tickets.reset(); }

  void configurationAndCatalogs() {
    auto configBloc = injector.get<ConfigBloc>();
    // The blocs take host and port as arguments here; the answer must carry the values put into
    // config in initTestCase.
    QCoro::waitFor(configBloc->configBuscar(QStringLiteral("127.0.0.1"), QString::number(tickets->http->port())));
    QCOMPARE(configBloc->config().status, Status::SUCCESS);
    const auto* answer = configBloc->config().dataAs<ResponseConfig>();
    QVERIFY(answer && answer->configuracao);
    QCOMPARE(answer->configuracao->moduloSenhaPainel, 3);
    QCOMPARE(answer->configuracao->empresaIdTavkinDelivery, 401);
    QCOMPARE(answer->configuracao->corPrimaria, config.corPrimaria);

    auto home = injector.get<HomeBloc>();
    QCoro::waitFor(home->listaCatalogosBuscar(401));
    QVERIFY(home->hasCatalogos());
    QCOMPARE(home->listaCatalogos().size(), 2);
    QCOMPARE(home->listaCatalogos().first().descricao, QStringLiteral("Caixa"));
    // The second catalog was given no colour, so the parsed field stays empty rather than
    // defaulting.
    QCOMPARE(home->listaCatalogos().last().corPrimaria, std::nullopt);
    // A company the service does not know: the service's own failure.
    QCoro::waitFor(home->listaCatalogosBuscar(9));
    QVERIFY(!home->hasCatalogos());
  }

  void callListWithdraw() {
    auto teclado = injector.get<TecladoBloc>();
    auto painel = injector.get<PainelBloc>();
    // Two calls: "42" with catalog 2, then "Ana Maria" with catalog 1.
    QCoro::waitFor(teclado->addSenha(QStringLiteral("42"), 2));
    QCOMPARE(teclado->senhaStream().value().status, Status::SUCCESS);
    QCoro::waitFor(teclado->addSenha(QStringLiteral("Ana Maria"), 1));

    QCoro::waitFor(painel->buscaSenhas());
    QCOMPARE(painel->senhas().status, Status::SUCCESS);
    const auto* list = painel->senhas().dataAs<ResponsePainel>();
    QVERIFY(list && list->senhas);
    QCOMPARE(list->senhas->size(), 2);
    // The list comes newest first: "Ana Maria", added last, is first, and "42" is last with
    // catalog 2.
    QCOMPARE(list->senhas->first().senhaPainel, QStringLiteral("Ana Maria"));
    QCOMPARE(list->senhas->last().catalogoId, 2);
    QVERIFY(!list->senhas->first().dataRetirada);

    QCoro::waitFor(teclado->buscaHistorico(20));
    const auto* history = teclado->historico().dataAs<ResponseTeclado>();
    QVERIFY(history && history->senhas && history->senhas->size() == 2);
    const qint64 id = *history->senhas->last().senhaPainelId;
    // Withdrawing keeps the ticket in the history, now with dataRetirada set, while the panel list
    // drops from 2 entries to 1.
    QCoro::waitFor(teclado->removeSenha(id));
    QCOMPARE(teclado->senhaStream().value().status, Status::SUCCESS);

    QCoro::waitFor(painel->buscaSenhas());
    QCOMPARE(painel->senhas().dataAs<ResponsePainel>()->senhas->size(), 1);
    QCoro::waitFor(teclado->buscaHistorico(20));
    QVERIFY(teclado->historico().dataAs<ResponseTeclado>()->senhas->last().dataRetirada);

    // A second withdrawal is refused by the server with its own text.
    QCoro::waitFor(teclado->removeSenha(id));
    const ResponseState& refused = teclado->senhaStream().value();
    QCOMPARE(refused.status, Status::ERROR);
    QVERIFY(refused.dataAs<Failure>() && refused.dataAs<Failure>()->message().value_or(QString()).contains(QStringLiteral("retirada")));
  }

  // Two instances on one PostgreSQL: the keypad calls and withdraws through
  // one, the panel polls the other, whose cached list must follow.
  void keypadOnOneInstancePanelOnTheOther() {
    QFETCH_GLOBAL(bool, postgres);
    // SQLite files are private to one process, so this case runs only on the postgresql row.
    if (!postgres) QSKIP("several instances share a PostgreSQL");
    Instance other;
    QVERIFY(other.start(database, password, config));
    auto teclado = injector.get<TecladoBloc>();
    auto painel = injector.get<PainelBloc>();
    // Switches the app's port to the other instance for one poll and back again, so the keypad's
    // requests keep going to tickets; the comparison is exact, order included.
    const auto panelShows = [&](const QStringList& expected) {
      useInstance(other);
      QCoro::waitFor(painel->buscaSenhas());
      QStringList shown;
      if (const auto* list = painel->senhas().dataAs<ResponsePainel>(); list && list->senhas)
        for (const auto& s : *list->senhas) shown << s.senhaPainel;
      useInstance(*tickets);
      return shown == expected;
    };
    QVERIFY(panelShows({}));  // the other instance has its (empty) answer cached

    QCoro::waitFor(teclado->addSenha(QStringLiteral("42"), 2));
    QCOMPARE(teclado->senhaStream().value().status, Status::SUCCESS);
    // On the panel at its next poll: as soon as PostgreSQL has passed the
    // notification on, well within the 2 s between polls.
    QTRY_VERIFY_WITH_TIMEOUT(panelShows({QStringLiteral("42")}), 2000);
    QCoro::waitFor(teclado->addSenha(QStringLiteral("Ana"), 1));
    QTRY_VERIFY_WITH_TIMEOUT(panelShows({QStringLiteral("Ana"), QStringLiteral("42")}), 2000);

    QCoro::waitFor(teclado->buscaHistorico(20));
    const auto* history = teclado->historico().dataAs<ResponseTeclado>();
    QVERIFY(history && history->senhas && history->senhas->size() == 2);
    // The last history entry here is "42", so only "Ana" must remain on the other instance's
    // panel.
    QCoro::waitFor(teclado->removeSenha(*history->senhas->last().senhaPainelId));
    QCOMPARE(teclado->senhaStream().value().status, Status::SUCCESS);
    QTRY_VERIFY_WITH_TIMEOUT(panelShows({QStringLiteral("Ana")}), 2000);
  }

 private:
  // One ticket server: its store, API and HTTP server.
  struct Instance {
    server::TicketStore store;
    std::unique_ptr<server::TicketApi> api;
    std::unique_ptr<server::HttpServer> http;
    bool start(const QString& database, const QString& password, const server::ServerConfig& config) {
      if (!store.open(database, password)) return false;
      api = std::make_unique<server::TicketApi>(store, config);
      http = std::make_unique<server::HttpServer>([this](const server::HttpRequest& r) { return api->handle(r); });
      return http->listen(QHostAddress::LocalHost, 0);
    }
  };
  // The apps read the server's address from their settings before every request.
  void useInstance(const Instance& instance) {
    QCoro::waitFor(injector.get<LocalStorageHive>()->put(QStringLiteral("porta"), QString::number(instance.http->port())));
  }

  TestPki pki;
  PostgresServer pg;
  QTemporaryDir data;
  QTemporaryDir settings;
  server::ServerConfig config;
  QString database;
  QString password;
  int files = 0;
  std::unique_ptr<Instance> tickets;
  std::unique_ptr<server::CatalogApi> catalogApi;
  std::unique_ptr<server::HttpServer> catalogs;
  // Declared before app and router so it is destroyed after them; router, declared last, goes
  // first.
  Injector injector;
  std::unique_ptr<AppModule> app;
  std::unique_ptr<Router> router;
};

QTEST_GUILESS_MAIN(TestRoadAgainstServer)
#include "tst_road_against_server.moc"
