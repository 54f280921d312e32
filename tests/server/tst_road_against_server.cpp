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
  void initTestCase() {
    QVERIFY2(pki.ok(), qPrintable(pki.error()));
    config.modulo = 3;
    config.empresa = 401;
    config.tempo = 30;
    QVERIFY(store.open(data.filePath(QStringLiteral("t.sqlite"))));
    api = std::make_unique<server::TicketApi>(store, config);
    tickets = std::make_unique<server::HttpServer>([this](const server::HttpRequest& r) { return api->handle(r); });
    QVERIFY(tickets->listen(QHostAddress::LocalHost, 0));

    catalogApi = std::make_unique<server::CatalogApi>(QMap<qint64, QList<Catalogo>>{
        {401, {Catalogo{1, QStringLiteral("Caixa"), QStringLiteral("caixa.png"), QStringLiteral("112233"), std::nullopt},
               Catalogo{2, QStringLiteral("Retirada"), QStringLiteral("r.png"), std::nullopt, std::nullopt}}}});
    catalogs = std::make_unique<server::HttpServer>([this](const server::HttpRequest& r) { return catalogApi->handle(r); });
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(pki.serverCertificate());
    tls.setPrivateKey(pki.serverKey());
    catalogs->setTls(tls);
    QVERIFY(catalogs->listen(QHostAddress::LocalHost, 0));
    qputenv("VELQUOR_CATALOG_URL", QStringLiteral("https://127.0.0.1:%1").arg(catalogs->port()).toUtf8());
    qputenv("VELQUOR_CATALOG_CA_FILE", pki.caFile().toUtf8());

    app = std::make_unique<AppModule>(settings.path());
    Injector::setCurrent(&injector);
    router = std::make_unique<Router>(injector, *app);
    router->push(QStringLiteral("/"));
    auto hive = injector.get<LocalStorageHive>();
    QCoro::waitFor(hive->put(QStringLiteral("ip"), QStringLiteral("127.0.0.1")));
    QCoro::waitFor(hive->put(QStringLiteral("porta"), QString::number(tickets->port())));
  }
  void cleanupTestCase() {
    router.reset();
  }

  void configurationAndCatalogs() {
    auto configBloc = injector.get<ConfigBloc>();
    QCoro::waitFor(configBloc->configBuscar(QStringLiteral("127.0.0.1"), QString::number(tickets->port())));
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
    QCOMPARE(home->listaCatalogos().last().corPrimaria, std::nullopt);
    // A company the service does not know: the service's own failure.
    QCoro::waitFor(home->listaCatalogosBuscar(9));
    QVERIFY(!home->hasCatalogos());
  }

  void callListWithdraw() {
    auto teclado = injector.get<TecladoBloc>();
    auto painel = injector.get<PainelBloc>();
    QCoro::waitFor(teclado->addSenha(QStringLiteral("42"), 2));
    QCOMPARE(teclado->senhaStream().value().status, Status::SUCCESS);
    QCoro::waitFor(teclado->addSenha(QStringLiteral("Ana Maria"), 1));

    QCoro::waitFor(painel->buscaSenhas());
    QCOMPARE(painel->senhas().status, Status::SUCCESS);
    const auto* list = painel->senhas().dataAs<ResponsePainel>();
    QVERIFY(list && list->senhas);
    QCOMPARE(list->senhas->size(), 2);
    QCOMPARE(list->senhas->first().senhaPainel, QStringLiteral("Ana Maria"));
    QCOMPARE(list->senhas->last().catalogoId, 2);
    QVERIFY(!list->senhas->first().dataRetirada);

    QCoro::waitFor(teclado->buscaHistorico(20));
    const auto* history = teclado->historico().dataAs<ResponseTeclado>();
    QVERIFY(history && history->senhas && history->senhas->size() == 2);
    const qint64 id = *history->senhas->last().senhaPainelId;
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

 private:
  TestPki pki;
  QTemporaryDir data;
  QTemporaryDir settings;
  server::ServerConfig config;
  server::TicketStore store;
  std::unique_ptr<server::TicketApi> api;
  std::unique_ptr<server::HttpServer> tickets;
  std::unique_ptr<server::CatalogApi> catalogApi;
  std::unique_ptr<server::HttpServer> catalogs;
  Injector injector;
  std::unique_ptr<AppModule> app;
  std::unique_ptr<Router> router;
};

QTEST_GUILESS_MAIN(TestRoadAgainstServer)
#include "tst_road_against_server.moc"
