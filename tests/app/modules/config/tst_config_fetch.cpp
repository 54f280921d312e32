/*
 * Runs ConfigBloc through its real use case, repository, datasource and HttpClient against a local
 * FakeServer, and checks both the request sent and the states published. Each data row queues one
 * canned reply. The bloc's stream is recorded from the start, so the LOADING state and the final
 * SUCCESS or ERROR are both seen. Address rows pass ip and porta straight to configBuscar to check
 * which texts are refused before any request leaves. The last test checks that a state set by a
 * consumer is what a later listener receives.
 */
#include "app/core/http_client.h"
#include "app/modules/config/domain/usecases/buscar_configuracao_impl.h"
#include "app/modules/config/external/config_datasource.h"
#include "app/modules/config/infra/repositories/config_repository_impl.h"
#include "app/modules/config/presenter/config_bloc.h"
#include "app/shared/errors/server_error.h"
#include "support/fake_server.h"
#include "support/state_recorder.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QTest>

using namespace velquor;

namespace {

// The failure text the rows expect for malformed answers, wrong statuses and unreachable
// addresses; only the code 0 and "no Mensagem" rows expect other text.
const QString kConnection = *ServerError::connectionProblem().message();

// Builds the whole chain with no fakes inside the app; only the server is fake, so parsing and
// status checks run for real.
std::unique_ptr<ConfigBloc> makeBloc() {
  return std::make_unique<ConfigBloc>(std::make_shared<BuscarConfiguracaoImpl>(
      std::make_shared<ConfiguracaoRepositoryImpl>(std::make_shared<ConfigDatasource>(std::make_shared<HttpClient>()))));
}

}  // namespace

class TestConfigFetch : public QObject {
  Q_OBJECT

 private slots:
  void answers_data() {
    QTest::addColumn<FakeAnswer>("reply");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("detail");  // success: module number or "null"; failure: its message

    // A full Configuracao; the module number 3 is what the success check reads back.
    QTest::newRow("full") << FakeServer::json(
                                 R"({"Mensagem":{"CodigoRetorno":1,"Mensagem":"ok"},"Configuracao":{"ModuloSenhaPainel":3,)"
                                 R"("TempoSenhaPainel":5,"EmpresaIdTavkinDelivery":401,"CorPrimaria":"112233","CorSecundaria":"445566"}})")
                          << true << "3";
    // A code 1 answer without Configuracao still succeeds; the recorded answer then has no
    // configuracao, so the check yields "null".
    QTest::newRow("no Configuracao") << FakeServer::json(R"({"Mensagem":{"CodigoRetorno":1,"Mensagem":"ok"}})") << true
                                     << "null";
    // ModuloSenhaPainel must be a JSON integer: the string "3" here and 3.0 below are both
    // rejected with the connection message.
    QTest::newRow("ModuloSenhaPainel \"3\"")
        << FakeServer::json(R"({"Mensagem":{"CodigoRetorno":1,"Mensagem":"ok"},"Configuracao":{"ModuloSenhaPainel":"3"}})")
        << false << kConnection;
    QTest::newRow("ModuloSenhaPainel 3.0")
        << FakeServer::json(R"({"Mensagem":{"CodigoRetorno":1,"Mensagem":"ok"},"Configuracao":{"ModuloSenhaPainel":3.0}})")
        << false << kConnection;
    QTest::newRow("Mensagem without its text")
        << FakeServer::json(R"({"Mensagem":{"CodigoRetorno":1},"Configuracao":{}})") << false << kConnection;
    // Statuses 201 and 404 both fail, even with a code 1 body, so the status is checked apart from
    // the JSON.
    QTest::newRow("status 201") << FakeServer::json(R"({"Mensagem":{"CodigoRetorno":1,"Mensagem":"ok"}})", 201)
                                << false << kConnection;
    QTest::newRow("status 404") << FakeServer::json("{}", 404) << false << kConnection;
    // Code 0 is the reply whose failure carries the server's Mensagem text instead of kConnection.
    QTest::newRow("code 0") << FakeServer::json(R"({"Mensagem":{"CodigoRetorno":0,"Mensagem":"Licença vencida"}})")
                            << false << QStringLiteral("Licença vencida");
    QTest::newRow("no Mensagem") << FakeServer::json(R"({"Configuracao":{"ModuloSenhaPainel":1}})") << false
                                 << "<none>";
  }
  void answers() {
    QFETCH(FakeAnswer, reply);
    QFETCH(bool, success);
    QFETCH(QString, detail);
    FakeServer server;
    QVERIFY(server.start());
    server.enqueue(reply);
    auto bloc = makeBloc();
    // Recording starts before the call, so the LOADING state is caught.
    StateRecorder states(bloc->configStream());
    // QTest fails a test when an ignored message never arrives, so rows expecting kConnection also
    // prove that the repository logs this warning.
    if (detail == kConnection)
      QTest::ignoreMessage(QtWarningMsg,
                           QRegularExpression(QStringLiteral("^ConfiguracaoRepository.getConfig failed: .+")));

    QCoro::waitFor(bloc->configBuscar(server.ip(), server.portText()));

    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests()[0].method, QByteArray("GET"));
    QCOMPARE(server.requests()[0].path, QStringLiteral("/datasnap/rest/TServerMethods/ConfiguracoesSenhaPainel"));
    // QTRY_COMPARE processes events while it retries, so states delivered after waitFor returns
    // still count; exactly two states must be seen.
    QTRY_COMPARE(states.statuses(), (QList<Status>{Status::LOADING, success ? Status::SUCCESS : Status::ERROR}));
    QCOMPARE(bloc->config().status, success ? Status::SUCCESS : Status::ERROR);
    if (!success) {
      QCOMPARE(states.failureMessage(1), detail);
      return;
    }
    const auto* answer = states.states[1].dataAs<ResponseConfig>();
    QVERIFY(answer);
    // Both optionals are dereferenced only when configuracao is present; for the "full" row this
    // gives "3".
    QCOMPARE(answer->configuracao ? QString::number(*answer->configuracao->moduloSenhaPainel) : QStringLiteral("null"),
             detail);
  }

  // The address comes from the caller, exactly as typed; what cannot be an
  // address fails like a refused connection, without sending anything.
  void addressesFromTheCaller_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("porta");
    QTest::addColumn<bool>("reaches");
    QTest::newRow("as typed") << "127.0.0.1" << "PORT" << true;
    // With the scheme typed, the joined text leaves "http:" as the authority with no port, so
    // ticket_server::url throws and nothing is sent.
    QTest::newRow("scheme typed") << "http://127.0.0.1" << "PORT" << false;
    QTest::newRow("trailing slash") << "127.0.0.1/" << "PORT" << false;
    QTest::newRow("empty port") << "127.0.0.1" << "" << false;
    QTest::newRow("blank around port") << "127.0.0.1" << " PORT" << false;
    QTest::newRow("refused") << "127.0.0.1" << "CLOSED" << false;
  }
  void addressesFromTheCaller() {
    QFETCH(QString, ip);
    QFETCH(QString, porta);
    QFETCH(bool, reaches);
    FakeServer server;
    QVERIFY(server.start());
    server.setFallback(FakeServer::json(R"({"Mensagem":{"CodigoRetorno":1,"Mensagem":"ok"}})"));
    // PORT and CLOSED are placeholders, replaced here because the ports are known only once the
    // test runs; CLOSED takes closedLocalPort() for the "refused" row.
    porta.replace(QStringLiteral("PORT"), server.portText());
    porta.replace(QStringLiteral("CLOSED"), QString::number(closedLocalPort()));
    auto bloc = makeBloc();
    if (!reaches) QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("getConfig failed")));
    QCoro::waitFor(bloc->configBuscar(ip, porta));
    // Only the well-formed address reaches the server; refused and malformed ones leave it with no
    // request.
    QCOMPARE(server.requests().size(), reaches ? 1 : 0);
    QCOMPARE(bloc->config().status, reaches ? Status::SUCCESS : Status::ERROR);
    // A malformed address reports the same kConnection text as a refused connection.
    if (!reaches) QCOMPARE(bloc->config().dataAs<Failure>()->message(), kConnection);
  }

  void aConsumerResetsTheStateAndLateListenersSeeIt() {
    FakeServer server;
    QVERIFY(server.start());
    server.setFallback(FakeServer::json(R"({"Mensagem":{"CodigoRetorno":1,"Mensagem":"ok"}})"));
    auto bloc = makeBloc();
    QCoro::waitFor(bloc->configBuscar(server.ip(), server.portText()));
    // A consumer resets the state to NON after the success.
    bloc->changeStatus(ResponseState::non());
    // The recorder attaches after the reset and still receives NON, so the stream replays its
    // latest value to new listeners, and NON carries no data.
    StateRecorder late(bloc->configStream());
    QTRY_COMPARE(late.statuses(), QList<Status>{Status::NON});
    QVERIFY(!late.states[0].data.has_value());
  }
};

QTEST_GUILESS_MAIN(TestConfigFetch)
#include "tst_config_fetch.moc"
