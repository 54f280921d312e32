// Rules every exchange shares, checked on each reader: what makes an answer
// (status 200 and a JSON object, whatever the declared type) and that no
// redirect is ever followed.
#include "app/core/http_client.h"
#include "app/modules/config/domain/usecases/buscar_configuracao_impl.h"
#include "app/modules/config/external/config_datasource.h"
#include "app/modules/config/infra/repositories/config_repository_impl.h"
#include "app/modules/config/presenter/config_bloc.h"
#include "app/modules/home/domain/usecases/buscar_catalogos_impl.h"
#include "app/modules/home/external/catalogo_datasource.h"
#include "app/modules/home/infra/repositories/catalogos_repository_impl.h"
#include "app/modules/home/presenter/home_bloc.h"
#include "app/modules/painel/domain/usecases/buscar_senhas_impl.h"
#include "app/modules/painel/external/painel_datasource.h"
#include "app/modules/painel/infra/repositories/painel_repository_impl.h"
#include "app/modules/painel/presenter/painel_bloc.h"
#include "app/modules/teclado/domain/usecases/buscar_historico_impl.h"
#include "app/modules/teclado/domain/usecases/lancar_senha_impl.h"
#include "app/modules/teclado/domain/usecases/retirar_senha_impl.h"
#include "app/modules/teclado/external/teclado_datasource.h"
#include "app/modules/teclado/infra/repositories/teclado_repository_impl.h"
#include "app/modules/teclado/presenter/teclado_bloc.h"
#include "support/fake_server.h"
#include "support/state_recorder.h"
#include "support/test_pki.h"
#include "support/ticket_storage.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QTest>

using namespace velquor;

namespace {

// Senhas and Historico share one answer body, as do Lancar and Retirar.
enum class Exchange { Configuracao, Senhas, Catalogos, Lancar, Retirar, Historico };

// A one-ticket list with a nested Mensagem, the answer both the panel fetch and the history query
// accept.
constexpr char kSenhas[] =
    R"({"Mensagem":{"CodigoRetorno":1,"Mensagem":"ok"},"Senhas":[{"SenhaPainelId":7,"SenhaPainel":"42","CatalogoId":0,)"
    R"("DataAdicao":"05/03/2024 14:07:09","DataExpiracao":"05/03/2024 18:00:00"}]})";

// A successful answer of each exchange.
QByteArray goodBody(Exchange e) {
  switch (e) {
    case Exchange::Configuracao:
      return R"({"Mensagem":{"CodigoRetorno":1,"Mensagem":"ok"},"Configuracao":{"ModuloSenhaPainel":1,)"
             R"("EmpresaIdTavkinDelivery":402,"CorPrimaria":"ffffff","CorSecundaria":"4b4bb3"}})";
    case Exchange::Senhas:
    case Exchange::Historico: return kSenhas;
    case Exchange::Catalogos:
      return R"({"CodigoRetorno":1,"Mensagem":"ok","Catalogos":[{"CatalogoId":1,"Descricao":"Caixa","NomeArquivoImagem":"c.png"}]})";
    case Exchange::Lancar:
    case Exchange::Retirar: return R"({"CodigoRetorno":1,"Mensagem":"Senha chamada"})";
  }
  return {};
}

// The whole road of one exchange, wired as the modules wire it, against `server`.
class Road {
 public:
  // Only the bloc for e is built; the others stay null, and run() touches only that one. storage_
  // holds the server's address and port for the datasources that read them from a store, while
  // configuration receives them when run() calls it.
  Road(Exchange e, const FakeServer& server, const QString& caFile)
      : exchange_(e), server_(server), storage_(server.ip(), server.portText()) {
    // One HttpClient serves the whole chain of datasource, repository, use case and bloc.
    auto http = std::make_shared<HttpClient>();
    switch (e) {
      case Exchange::Configuracao:
        config_ = std::make_unique<ConfigBloc>(std::make_shared<BuscarConfiguracaoImpl>(
            std::make_shared<ConfiguracaoRepositoryImpl>(std::make_shared<ConfigDatasource>(http))));
        recorder_ = std::make_unique<StateRecorder>(config_->configStream());
        break;
      case Exchange::Senhas:
        painel_ = std::make_unique<PainelBloc>(std::make_shared<BuscarSenhasImpl>(std::make_shared<PainelRepositoryImpl>(
            std::make_shared<PainelDatasource>(http, storage_.store()))));
        recorder_ = std::make_unique<StateRecorder>(painel_->senhasStream());
        break;
      case Exchange::Catalogos:
        home_ = std::make_unique<HomeBloc>(std::make_shared<BuscarCatalogosImpl>(std::make_shared<CatalogosRepositoryImpl>(
            std::make_shared<CatalogoDatasource>(http, CatalogoService{server.httpsBase(), caFile}))));
        recorder_ = std::make_unique<StateRecorder>(home_->listaCatalogosStream());
        break;
      case Exchange::Lancar:
      case Exchange::Retirar:
      case Exchange::Historico: {
        auto repository =
            std::make_shared<TecladoRepositoryImpl>(std::make_shared<TecladoDatasource>(http, storage_.store()));
        // All three keyboard use cases share one repository; the recorder follows the history
        // stream only for Historico.
        teclado_ = std::make_unique<TecladoBloc>(std::make_shared<LancarSenhaImpl>(repository),
                                                 std::make_shared<RetirarSenhaImpl>(repository),
                                                 std::make_shared<BuscarHistoricoImpl>(repository));
        recorder_ = std::make_unique<StateRecorder>(e == Exchange::Historico ? teclado_->historicoStream()
                                                                             : teclado_->senhaStream());
        break;
      }
    }
  }

  // Each call blocks until the bloc's task completes, so the request has finished before the test
  // counts requests.
  void run() {
    switch (exchange_) {
      case Exchange::Configuracao: QCoro::waitFor(config_->configBuscar(server_.ip(), server_.portText())); break;
      case Exchange::Senhas: QCoro::waitFor(painel_->buscaSenhas()); break;
      case Exchange::Catalogos: QCoro::waitFor(home_->listaCatalogosBuscar(401)); break;
      case Exchange::Lancar: QCoro::waitFor(teclado_->addSenha(QStringLiteral("42"), 0)); break;
      case Exchange::Retirar: QCoro::waitFor(teclado_->removeSenha(7)); break;
      case Exchange::Historico: QCoro::waitFor(teclado_->buscaHistorico(20)); break;
    }
  }

  QList<Status> statuses() const { return recorder_->statuses(); }

 private:
  Exchange exchange_;
  // A reference: each test declares the server before the Road, so the server outlives it.
  const FakeServer& server_;
  TicketStorage storage_;
  std::unique_ptr<ConfigBloc> config_;
  std::unique_ptr<PainelBloc> painel_;
  std::unique_ptr<HomeBloc> home_;
  std::unique_ptr<TecladoBloc> teclado_;
  std::unique_ptr<StateRecorder> recorder_;
};

// Row-name prefixes for the data tables; each table loops over all six exchanges.
const QList<std::pair<const char*, Exchange>> kExchanges = {
    {"configuracao", Exchange::Configuracao}, {"senhas", Exchange::Senhas},     {"catalogos", Exchange::Catalogos},
    {"lancar", Exchange::Lancar},             {"retirar", Exchange::Retirar}, {"historico", Exchange::Historico}};

// Pattern of the warning a failing exchange logs, e.g. "XRepository.method failed: reason"; rows
// that expect failure register it as an ignored message, and QTest fails the row if that warning
// never appears.
const char* kFailureLine = "^[A-Za-z]+Repository\\.[A-Za-z]+ failed: .+";

}  // namespace

// Lets Exchange be used as a QTest data column.
Q_DECLARE_METATYPE(Exchange)

class TestExchanges : public QObject {
  Q_OBJECT

  TestPki pki_;

  bool start(FakeServer& server, Exchange e) {
    // Only catalogues are served over TLS, using the certificate and key from the test PKI.
    return e == Exchange::Catalogos ? server.startTls(pki_.serverCertificate(), pki_.serverKey()) : server.start();
  }

 private slots:
  // Every slot depends on the PKI, so a failed setup stops the whole case and reports its error.
  void initTestCase() { QVERIFY2(pki_.ok(), qPrintable(pki_.error())); }

  // Older servers label their JSON as text, or not at all: the body decides.
  void anyDeclaredTypeWhenTheBodyIsAnObject_data() {
    QTest::addColumn<Exchange>("exchange");
    QTest::addColumn<QByteArray>("contentType");  // null: no header at all
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("success");
    const QList<std::pair<const char*, QByteArray>> types = {{"no header", QByteArray()},
                                                            {"text/plain", "text/plain"},
                                                            {"text/html latin1", "text/html; charset=ISO-8859-1"},
                                                            {"application/json", "application/json"}};
    // Four content types per exchange succeed, followed by two failing body shapes per exchange.
    for (const auto& [name, exchange] : kExchanges) {
      for (const auto& [typeName, type] : types)
        QTest::addRow("%s, %s", name, typeName) << exchange << type << goodBody(exchange) << true;
      // The other rules stay: a body that is not an object fails whatever its label.
      QTest::addRow("%s, html page labelled JSON", name)
          << exchange << QByteArray("application/json") << QByteArray("<html>ok</html>") << false;
      QTest::addRow("%s, array labelled text", name) << exchange << QByteArray("text/plain") << QByteArray("[1]")
                                                       << false;
    }
  }
  void anyDeclaredTypeWhenTheBodyIsAnObject() {
    QFETCH(Exchange, exchange);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, success);
    FakeServer server;
    QVERIFY(start(server, exchange));
    // A single queued answer with status 200.
    server.enqueue(FakeAnswer{200, body, contentType});
    Road road(exchange, server, pki_.caFile());
    // Registered before run() so the failure warning is expected rather than reported; success
    // rows must log nothing of this form.
    if (!success) QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QLatin1String(kFailureLine)));

    road.run();

    // Exactly one request: a failed read is not retried.
    QCOMPARE(server.requestCount(), 1);
    // The bloc emits LOADING, then one final status.
    QTRY_COMPARE(road.statuses(), (QList<Status>{Status::LOADING, success ? Status::SUCCESS : Status::ERROR}));
  }

  // A redirect is a failure like any other status: the Location is never
  // visited, so a call is never sent twice or to another machine.
  void redirectsAreNotFollowed_data() {
    QTest::addColumn<Exchange>("exchange");
    QTest::addColumn<int>("status");
    for (const auto& [name, exchange] : kExchanges)
      for (int status : {301, 302, 307, 308}) QTest::addRow("%s, %d", name, status) << exchange << status;
  }
  void redirectsAreNotFollowed() {
    QFETCH(Exchange, exchange);
    QFETCH(int, status);
    FakeServer elsewhere;
    QVERIFY(start(elsewhere, exchange));
    // The second server answers any request well, so following the Location would turn the result
    // into a success and raise its request count.
    elsewhere.setFallback(FakeServer::json(goodBody(exchange)));
    FakeServer server;
    QVERIFY(start(server, exchange));
    const QString scheme = exchange == Exchange::Catalogos ? QStringLiteral("https") : QStringLiteral("http");
    // The redirect carries a good body too, so the error can only come from the status.
    FakeAnswer redirect{status, goodBody(exchange)};
    // The Location keeps the exchange's scheme and points at the second server, so a followed
    // redirect would actually reach it.
    redirect.location = QStringLiteral("%1://127.0.0.1:%2/moved").arg(scheme).arg(elsewhere.port()).toUtf8();
    server.enqueue(redirect);
    Road road(exchange, server, pki_.caFile());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QLatin1String(kFailureLine)));

    road.run();

    QTRY_COMPARE(road.statuses(), (QList<Status>{Status::LOADING, Status::ERROR}));
    QCOMPARE(server.requestCount(), 1);
    // Zero here shows the Location was never visited.
    QCOMPARE(elsewhere.requestCount(), 0);
  }
};

QTEST_GUILESS_MAIN(TestExchanges)
#include "tst_exchanges.moc"
