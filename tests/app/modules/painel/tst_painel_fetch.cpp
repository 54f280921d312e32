/*
 * Tests the panel's ticket fetch end to end: the bloc, the use case, the repository, the
 * datasource and a real HTTP client, all talking to a local fake server. A table of single answers
 * covers HTTP statuses, malformed bodies and return codes, each with the final state it should
 * produce. Separate cases cover a refused connection, addresses that must send nothing, rereading
 * the address on every poll, and polls that overlap. Each case starts the server, points a Road at
 * its port and attaches a StateRecorder before calling buscaSenhas. It then compares the recorded
 * LOADING and final statuses.
 */
#include "app/core/http_client.h"
#include "app/modules/painel/domain/usecases/buscar_senhas_impl.h"
#include "app/modules/painel/external/painel_datasource.h"
#include "app/modules/painel/infra/repositories/painel_repository_impl.h"
#include "app/modules/painel/presenter/painel_bloc.h"
#include "app/shared/errors/server_error.h"
#include "support/fake_server.h"
#include "support/state_recorder.h"
#include "support/ticket_storage.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QTest>

using namespace velquor;

namespace {

// This is the one message reported for every transport or parse failure. The rows that expect it
// also expect the repository's warning.
const QString kConnection = *ServerError::connectionProblem().message();
constexpr char kPath[] = "/datasnap/rest/TServerMethods/SenhasPainel";

// Builds one ticket entry. The default date has the dd/MM/yyyy hh:mm:ss shape, and the bad-date
// row replaces it with "5/3/2024 14:07".
QByteArray ticket(const char* senha, const char* dataAdicao = "05/03/2024 14:07:09") {
  return QByteArray(R"({"SenhaPainelId":1,"SenhaPainel":")") + senha + R"(","CatalogoId":0,"DataAdicao":")" +
         dataAdicao + R"(","DataExpiracao":"05/03/2024 18:00:00","DataRetirada":""})";
}
// Wraps a list in the reply envelope. For example, answer(1, "") gives a return code of 1 and
// "Senhas":[].
QByteArray answer(int code, const QByteArray& senhas, const char* text = "ok") {
  return QByteArray(R"({"Mensagem":{"CodigoRetorno":)") + QByteArray::number(code) + R"(,"Mensagem":")" + text +
         R"("},"Senhas":[)" + senhas + "]}";
}

// The whole road of the ticket list, as the home module wires it.
struct Road {
  // The storage starts with the loopback address and the given port as text.
  explicit Road(quint16 port) : storage(QStringLiteral("127.0.0.1"), QString::number(port)) {}
  TicketStorage storage;
  std::shared_ptr<HttpClient> http = std::make_shared<HttpClient>();
  // The members are declared in this order so storage and http are built first, since C++
  // initialises members in declaration order and the bloc's initializer uses both.
  PainelBloc bloc{std::make_shared<BuscarSenhasImpl>(std::make_shared<PainelRepositoryImpl>(
      std::make_shared<PainelDatasource>(http, storage.store())))};
};

// Returns the ticket texts in their order. It returns an empty list when the state holds no
// ResponsePainel or when the list is absent.
QStringList senhasOf(const ResponseState& state) {
  QStringList out;
  if (const auto* r = state.dataAs<ResponsePainel>())
    for (const Senha& s : r->senhas.value_or(QList<Senha>{})) out << s.senhaPainel;
  return out;
}

}  // namespace

class TestPainelFetch : public QObject {
  Q_OBJECT

 private slots:
  void oneAnswer_data() {
    QTest::addColumn<FakeAnswer>("reply");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("detail");  // tickets joined by ',' or the failure's message

    const auto row = [](const char* name, FakeAnswer a, bool success, QString detail) {
      QTest::newRow(name) << a << success << detail;
    };
    row("two tickets", FakeServer::json(answer(1, ticket("42") + "," + ticket("41"))), true, "42,41");
    row("empty list", FakeServer::json(answer(1, "")), true, "");
    row("no list at all", FakeServer::json(R"({"Mensagem":{"CodigoRetorno":1,"Mensagem":""}})"), true, "");
    // Only status 200 counts as success. Even 201 and 204 fail with the connection message.
    row("status 201", FakeServer::json(answer(1, ticket("42")), 201), false, kConnection);
    row("status 204", FakeServer::json(answer(1, ticket("42")), 204), false, kConnection);
    row("status 500", FakeServer::json(answer(1, ticket("42")), 500), false, kConnection);
    row("not JSON", FakeServer::json("<html>erro</html>"), false, kConnection);
    row("JSON but not an object", FakeServer::json("[1,2]"), false, kConnection);
    // The declared content type is not checked, so a text/plain body holding valid JSON still
    // parses.
    row("declared as text", FakeAnswer{200, answer(1, ticket("42")), "text/plain"}, true, "42");
    // These two rows show the return code must be the plain integer 1. Both 1.0 and "1" fail.
    row("CodigoRetorno 1.0", FakeServer::json(R"({"Mensagem":{"CodigoRetorno":1.0,"Mensagem":"x"},"Senhas":[]})"),
        false, kConnection);
    row("CodigoRetorno \"1\"", FakeServer::json(R"({"Mensagem":{"CodigoRetorno":"1","Mensagem":"x"},"Senhas":[]})"),
        false, kConnection);
    row("a ticket with a bad date", FakeServer::json(answer(1, ticket("42") + "," + ticket("41", "5/3/2024 14:07"))),
        false, kConnection);
    row("connection closed", FakeAnswer{200, "", "application/json", 0, true}, false, kConnection);
    // A non-1 return code is an error that carries the server's own message, even when tickets are
    // present.
    row("return code 0 with tickets", FakeServer::json(answer(0, ticket("42"), "Painel desativado")), false,
        "Painel desativado");
    row("return code 2", FakeServer::json(answer(2, "", "Erro interno: tente de novo")), false,
        QStringLiteral("Erro interno: tente de novo"));
    row("no return code", FakeServer::json(R"({"Mensagem":{"Mensagem":"sem codigo"},"Senhas":[]})"), false,
        "sem codigo");
    row("no Mensagem record", FakeServer::json(R"({"Senhas":[]})"), false, "<none>");
  }
  void oneAnswer() {
    QFETCH(FakeAnswer, reply);
    QFETCH(bool, success);
    QFETCH(QString, detail);

    FakeServer server;
    QVERIFY(server.start());
    // The queued answer serves the first request. The fallback serves any later request.
    server.enqueue(reply);
    // Qt sends a GET once more when the connection drops before any answer.
    if (reply.close) server.setFallback(reply);
    Road road(server.port());
    StateRecorder states(road.bloc.senhasStream());
    // The warning is expected only for rows that report the connection message. QTest fails if an
    // ignored message never arrives, so the rows carrying the server's own message must log no
    // such warning.
    if (detail == kConnection)
      QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^PainelRepository.buscarSenhas failed: .+")));

    QCoro::waitFor(road.bloc.buscaSenhas());

    // A dropped connection can be retried, so the exact count is checked only when the reply does
    // not close.
    if (!reply.close) QCOMPARE(server.requests().size(), 1);
    QVERIFY(!server.requests().isEmpty());
    for (const SeenRequest& seen : server.requests()) {
      QCOMPARE(seen.method, QByteArray("GET"));
      QCOMPARE(seen.path, QLatin1String(kPath));
      QCOMPARE(seen.body, QByteArray());
    }
    // Retries until both states are recorded. For example, the "two tickets" row gives LOADING,
    // then SUCCESS.
    QTRY_COMPARE(states.statuses(), (QList<Status>{Status::LOADING, success ? Status::SUCCESS : Status::ERROR}));
    if (success)
      QCOMPARE(senhasOf(states.states[1]).join(u','), detail);
    else
      QCOMPARE(states.failureMessage(1), detail);
  }

  void refusedConnection() {
    // Nothing listens on this port, so the refusal ends in the same connection message.
    Road road(closedLocalPort());
    StateRecorder states(road.bloc.senhasStream());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^PainelRepository.buscarSenhas failed")));
    QCoro::waitFor(road.bloc.buscaSenhas());
    QTRY_COMPARE(states.statuses(), (QList<Status>{Status::LOADING, Status::ERROR}));
    QCOMPARE(states.failureMessage(1), kConnection);
  }

  void unusableAddressesSendNothing_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("porta");
    QTest::newRow("empty port") << "127.0.0.1" << "";
    QTest::newRow("address with scheme") << "http://127.0.0.1" << "PORT";
    QTest::newRow("address with slash") << "127.0.0.1/" << "PORT";
    QTest::newRow("port with text") << "127.0.0.1" << "80a";
    QTest::newRow("no address") << "" << "PORT";
  }
  void unusableAddressesSendNothing() {
    QFETCH(QString, ip);
    QFETCH(QString, porta);
    FakeServer server;
    QVERIFY(server.start());
    server.setFallback(FakeServer::json(answer(1, "")));
    // "PORT" becomes the live server's port, so only the deliberately broken part of each row is
    // unusable.
    TicketStorage storage(ip, QString(porta).replace(QStringLiteral("PORT"), server.portText()));
    PainelBloc bloc(std::make_shared<BuscarSenhasImpl>(std::make_shared<PainelRepositoryImpl>(
        std::make_shared<PainelDatasource>(std::make_shared<HttpClient>(), storage.store()))));
    StateRecorder states(bloc.senhasStream());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not a usable address")));
    QCoro::waitFor(bloc.buscaSenhas());
    QTRY_COMPARE(states.statuses(), (QList<Status>{Status::LOADING, Status::ERROR}));
    QCOMPARE(states.failureMessage(1), kConnection);
    // The datasource refuses the address before sending, so the server sees no request at all.
    QVERIFY(server.requests().isEmpty());
  }

  void theAddressIsReadAgainForEveryPoll() {
    FakeServer first, second;
    QVERIFY(first.start() && second.start());
    first.setFallback(FakeServer::json(answer(1, ticket("1"))));
    second.setFallback(FakeServer::json(answer(1, ticket("2"))));
    Road road(first.port());
    QCoro::waitFor(road.bloc.buscaSenhas());
    // Changing the stored port between polls sends the second poll to the second server, which
    // shows the address is not cached.
    road.storage.setPorta(second.portText());
    QCoro::waitFor(road.bloc.buscaSenhas());
    QCOMPARE(first.requests().size(), 1);
    QCOMPARE(second.requests().size(), 1);
    QCOMPARE(senhasOf(road.bloc.senhas()), QStringList{"2"});
  }

  // A slow poll overtaken by a fast one: each publishes its own result, in the
  // order they finish, and the slow one's is the latest.
  void overlappingPollsPublishInCompletionOrder() {
    FakeServer server;
    QVERIFY(server.start());
    server.enqueue({200, answer(1, ticket("lento")), "application/json", 700});
    server.enqueue(FakeServer::json(answer(1, ticket("rapido"))));
    Road road(server.port());
    StateRecorder states(road.bloc.senhasStream());

    auto slow = road.bloc.buscaSenhas();
    // Waiting until the first request has arrived makes the slow poll take the first queued answer
    // and the fast poll take the second.
    QTRY_COMPARE(server.requests().size(), 1);
    auto fast = road.bloc.buscaSenhas();
    QCoro::waitFor(std::move(fast));
    QCoro::waitFor(std::move(slow));

    // There is one LOADING per poll. Because the fast poll finishes first, states[2] comes from it
    // and states[3] comes from the slow poll.
    QTRY_COMPARE(states.statuses(),
                 (QList<Status>{Status::LOADING, Status::LOADING, Status::SUCCESS, Status::SUCCESS}));
    QCOMPARE(senhasOf(states.states[2]), QStringList{"rapido"});
    QCOMPARE(senhasOf(states.states[3]), QStringList{"lento"});
    QCOMPARE(senhasOf(road.bloc.senhas()), QStringList{"lento"});

    // A screen opened afterwards sees the latest state at once, and only that.
    StateRecorder late(road.bloc.senhasStream());
    // A recorder attached late receives only the current state, right away.
    QTRY_COMPARE(late.statuses(), QList<Status>{Status::SUCCESS});
    QCOMPARE(senhasOf(late.states[0]), QStringList{"lento"});
  }
};

QTEST_GUILESS_MAIN(TestPainelFetch)
#include "tst_painel_fetch.moc"
