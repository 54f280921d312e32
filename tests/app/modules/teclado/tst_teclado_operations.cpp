/*
 * Checks what the ticket keypad's bloc sends to a local HTTP server for a call, a withdrawal and a
 * history request, and which states it then publishes. Each test builds a Road: an HttpClient and
 * a TicketStorage store aimed at the server's port feed a datasource and a repository, and three
 * use cases over that repository make up the TecladoBloc. StateRecorder objects listen to the
 * bloc's senha and historico streams and keep every state in order. The tests cover the request
 * shape, how each server answer maps to SUCCESS or ERROR, and the order of states when requests
 * overlap.
 */
#include "app/core/http_client.h"
#include "app/modules/teclado/domain/usecases/buscar_historico_impl.h"
#include "app/modules/teclado/domain/usecases/lancar_senha_impl.h"
#include "app/modules/teclado/domain/usecases/retirar_senha_impl.h"
#include "app/modules/teclado/external/teclado_datasource.h"
#include "app/modules/teclado/infra/repositories/teclado_repository_impl.h"
#include "app/modules/teclado/presenter/teclado_bloc.h"
#include "app/shared/errors/server_error.h"
#include "support/fake_server.h"
#include "support/state_recorder.h"
#include "support/ticket_storage.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QTest>

using namespace velquor;

namespace {

// The text rows expect when the exchange itself fails, as opposed to a refusal carrying the
// server's own message. Rows with a wrong status, an odd code literal, a missing text, a closed
// connection, a bad date or a body that is not JSON all expect it.
const QString kConnection = *ServerError::connectionProblem().message();
const QString kPrefix = QStringLiteral("/datasnap/rest/TServerMethods/");

// Builds one ticket object with id 12 and catalog 3, where only the ticket text and the add date
// vary. Passing a date without its time is what makes the "one bad date" row fail.
QByteArray ticket(const char* senha, const char* dataAdicao = "05/03/2024 14:07:09") {
  return QByteArray(R"({"SenhaPainelId":12,"SenhaPainel":")") + senha + R"(","CatalogoId":3,"DataAdicao":")" +
         dataAdicao + R"(","DataExpiracao":"05/03/2024 18:00:00","DataRetirada":"05/03/2024 15:00:00"})";
}
// Wraps tickets in the history envelope: a nested Mensagem object with the return code and text,
// then the Senhas array. senhas is pasted in raw, so "" gives an empty list and callers join
// several tickets with ",".
QByteArray historico(int code, const QByteArray& senhas, const char* text = "ok") {
  return QByteArray(R"({"Mensagem":{"CodigoRetorno":)") + QByteArray::number(code) + R"(,"Mensagem":")" + text +
         R"("},"Senhas":[)" + senhas + "]}";
}

// Members initialise in declaration order, so storage exists before its store() is handed to the
// datasource, and http exists before the repository that uses it.
struct Road {
  explicit Road(quint16 port) : storage(QStringLiteral("127.0.0.1"), QString::number(port)) {}
  TicketStorage storage;
  std::shared_ptr<HttpClient> http = std::make_shared<HttpClient>();
  std::shared_ptr<TecladoRepository> repository =
      std::make_shared<TecladoRepositoryImpl>(std::make_shared<TecladoDatasource>(http, storage.store()));
  TecladoBloc bloc{std::make_shared<LancarSenhaImpl>(repository), std::make_shared<RetirarSenhaImpl>(repository),
                   std::make_shared<BuscarHistoricoImpl>(repository)};
};

// Lists the ticket texts of a state whose data is a ResponseTeclado. It gives an empty list when
// dataAs yields null or when senhas is absent.
QStringList senhasOf(const ResponseState& state) {
  QStringList out;
  if (const auto* r = state.dataAs<ResponseTeclado>())
    for (const Senha& s : r->senhas.value_or(QList<Senha>{})) out << s.senhaPainel;
  return out;
}

}  // namespace

class TestTecladoOperations : public QObject {
  Q_OBJECT

 private slots:
  // What is sent for each operation, with a successful answer.
  void requests_data() {
    QTest::addColumn<int>("operation");  // 0 call, 1 withdraw, 2 history
    QTest::addColumn<QString>("senha");
    QTest::addColumn<qint64>("number");  // catalog, ticket id or count
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("call 42 in catalog 7") << 0 << "42" << qint64(7) << QByteArray("POST")
                                          << kPrefix + "lancarsenhapainel"
                                          << QByteArray(R"({"SenhaPainel":"42","CatalogoId":7})");
    // The name goes out exactly as typed: spaces and non-ASCII letters are kept, and only the
    // quotes are escaped for JSON.
    QTest::newRow("call a name as typed") << 0 << QStringLiteral(" Zé \"Bia\" ") << qint64(0) << QByteArray("POST")
                                          << kPrefix + "lancarsenhapainel"
                                          << QByteArray("{\"SenhaPainel\":\" Zé \\\"Bia\\\" \",\"CatalogoId\":0}");
    // The senha column is unused by withdrawals and history requests, so those rows leave it
    // empty.
    QTest::newRow("withdraw 1234") << 1 << "" << qint64(1234) << QByteArray("POST") << kPrefix + "retirarsenhapainel"
                                   << QByteArray(R"({"SenhaPainelId":1234})");
    // History is a GET with the count in the path and an empty body.
    QTest::newRow("history of 50") << 2 << "" << qint64(50) << QByteArray("GET")
                                   << kPrefix + "HistoricoSenhasPainel/50" << QByteArray();
    QTest::newRow("history of 20") << 2 << "" << qint64(20) << QByteArray("GET")
                                   << kPrefix + "HistoricoSenhasPainel/20" << QByteArray();
  }
  void requests() {
    QFETCH(int, operation);
    QFETCH(QString, senha);
    QFETCH(qint64, number);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);

    FakeServer server;
    QVERIFY(server.start());
    // Every request gets the same answer: a one-ticket history for operation 2, otherwise a bare
    // message with code 1.
    server.setFallback(FakeServer::json(operation == 2 ? historico(1, ticket("9"))
                                                       : QByteArray(R"({"CodigoRetorno":1,"Mensagem":"Feito"})")));
    Road road(server.port());
    StateRecorder senhaStates(road.bloc.senhaStream());
    StateRecorder historicoStates(road.bloc.historicoStream());
    // A successful call logs this info line. ignoreMessage both silences it and fails the test if
    // it is never logged.
    if (operation == 0) QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^lancarsenhapainel answered 200")));

    // waitFor runs the event loop until the coroutine finishes, so the request has been answered
    // before the checks below.
    if (operation == 0) QCoro::waitFor(road.bloc.addSenha(senha, number));
    if (operation == 1) QCoro::waitFor(road.bloc.removeSenha(number));
    if (operation == 2) QCoro::waitFor(road.bloc.buscaHistorico(int(number)));

    // Exactly one request per operation, with no retry and no extra history fetch.
    QCOMPARE(server.requests().size(), 1);
    const SeenRequest& seen = server.requests()[0];
    QCOMPARE(seen.method, method);
    QCOMPARE(seen.path, path);
    QCOMPARE(seen.body, body);
    // Only POSTs are checked for the JSON content type, since the GET has no body.
    if (method == "POST") QCOMPARE(seen.contentType, QByteArray("application/json; charset=utf-8"));

    StateRecorder& used = operation == 2 ? historicoStates : senhaStates;
    StateRecorder& other = operation == 2 ? senhaStates : historicoStates;
    // Each operation publishes LOADING and then one final state. QTRY polls with the event loop,
    // so states delivered late are still seen.
    QTRY_COMPARE(used.statuses(), (QList<Status>{Status::LOADING, Status::SUCCESS}));
    if (operation == 2) {
      QCOMPARE(senhasOf(used.states[1]), QStringList{"9"});
      // The bloc also keeps the last history state, readable without subscribing.
      QCOMPARE(senhasOf(road.bloc.historico()), QStringList{"9"});
    } else {
      const auto* m = used.states[1].dataAs<Mensagem>();
      QVERIFY(m);
      QCOMPARE(*m, (Mensagem{1, QStringLiteral("Feito")}));
    }
    // Gives any pending emission a chance to arrive before the other stream is checked to be
    // untouched.
    QCoreApplication::processEvents();
    QVERIFY(other.states.isEmpty());
  }

  void outcomes_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<FakeAnswer>("reply");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("detail");  // history: tickets joined by ','; failure: its message

    const QByteArray done = R"({"CodigoRetorno":1,"Mensagem":"Senha lançada"})";
    QTest::newRow("call, code 2: the server's words")
        << 0 << FakeServer::json(R"({"CodigoRetorno":2,"Mensagem":"Senha já lançada hoje!"})") << false
        << QStringLiteral("Senha já lançada hoje!");
    // With the code missing the failure still carries the server's text, here "?".
    QTest::newRow("call, no code") << 0 << FakeServer::json(R"({"Mensagem":"?"})") << false << "?";
    // Only status 200 is accepted; 201 and 204 with a good body count as a connection problem.
    QTest::newRow("call, status 201") << 0 << FakeServer::json(done, 201) << false << kConnection;
    QTest::newRow("call, status 204") << 0 << FakeServer::json(done, 204) << false << kConnection;
    // A return code written as 1.0 is rejected, not read as 1.
    QTest::newRow("call, code 1.0") << 0 << FakeServer::json(R"({"CodigoRetorno":1.0,"Mensagem":"x"})") << false
                                    << kConnection;
    // A missing text fails as a connection problem, unlike a missing code in the row above.
    QTest::newRow("call, no text") << 0 << FakeServer::json(R"({"CodigoRetorno":1})") << false << kConnection;
    QTest::newRow("withdraw, code 0") << 1 << FakeServer::json(R"({"CodigoRetorno":0,"Mensagem":"Não achei"})")
                                      << false << "Não achei";
    // The fourth field is the delay; per the row's name, the last flag makes the server close the
    // connection instead of answering.
    QTest::newRow("withdraw, closed") << 1 << FakeAnswer{200, done, "application/json", 0, true} << false
                                      << kConnection;
    // An empty Senhas array and a missing one both succeed with no tickets, so the detail is "".
    QTest::newRow("history, empty") << 2 << FakeServer::json(historico(1, "")) << true << "";
    QTest::newRow("history, no list") << 2 << FakeServer::json(R"({"Mensagem":{"CodigoRetorno":1,"Mensagem":""}})")
                                      << true << "";
    // Code 0 fails with the server's text even when tickets come along.
    QTest::newRow("history, code 0 with tickets")
        << 2 << FakeServer::json(historico(0, ticket("1"), "Fora do horario")) << false << "Fora do horario";
    // A single ticket whose date lacks its time fails the whole history.
    QTest::newRow("history, one bad date")
        << 2 << FakeServer::json(historico(1, ticket("1") + "," + ticket("2", "05/03/2024"))) << false << kConnection;
    QTest::newRow("history, no Mensagem") << 2 << FakeServer::json(R"({"Senhas":[]})") << false << "<none>";
    QTest::newRow("history, not JSON") << 2 << FakeServer::json("ok") << false << kConnection;
  }
  void outcomes() {
    QFETCH(int, operation);
    QFETCH(FakeAnswer, reply);
    QFETCH(bool, success);
    QFETCH(QString, detail);

    FakeServer server;
    QVERIFY(server.start());
    server.enqueue(reply);
    Road road(server.port());
    StateRecorder states(operation == 2 ? road.bloc.historicoStream() : road.bloc.senhaStream());
    // Rows ending in a connection problem also demand a warning naming the repository method; the
    // test fails if it is not logged.
    if (detail == kConnection)
      QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^TecladoRepository\\.\\w+ failed: .+")));

    if (operation == 0) QCoro::waitFor(road.bloc.addSenha(QStringLiteral("42"), 0));
    if (operation == 1) QCoro::waitFor(road.bloc.removeSenha(5));
    if (operation == 2) QCoro::waitFor(road.bloc.buscaHistorico(20));

    QTRY_COMPARE(states.statuses(), (QList<Status>{Status::LOADING, success ? Status::SUCCESS : Status::ERROR}));
    if (success)
      QCOMPARE(senhasOf(states.states[1]).join(u','), detail);
    else
      QCOMPARE(states.failureMessage(1), detail);
  }

  // The keypad's 20 and the history screen's 50 interleave on one stream; a
  // call and a withdrawal likewise. States come in the order requests finish.
  void overlappingRequestsPublishInCompletionOrder() {
    FakeServer server;
    QVERIFY(server.start());
    // The /20 history and the call answer after 700 ms while the /50 history answers at once.
    // Anything else, here the withdrawal, is refused with code 2.
    server.setHandler([](const SeenRequest& r) {
      if (r.path.endsWith(u"/20")) return FakeAnswer{200, historico(1, ticket("vinte")), "application/json", 700};
      if (r.path.endsWith(u"/50")) return FakeServer::json(historico(1, ticket("cinquenta")));
      if (r.path.endsWith(u"lancarsenhapainel"))
        return FakeAnswer{200, R"({"CodigoRetorno":1,"Mensagem":"lancada"})", "application/json", 700};
      return FakeServer::json(R"({"CodigoRetorno":2,"Mensagem":"retirada recusada"})");
    });
    Road road(server.port());
    StateRecorder historico(road.bloc.historicoStream());
    StateRecorder senha(road.bloc.senhaStream());
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^lancarsenhapainel answered 200")));

    // Both slow tasks are started but not awaited. Waiting until the server has seen both requests
    // ensures the quick ones below overtake them.
    auto slowHistory = road.bloc.buscaHistorico(20);
    auto slowCall = road.bloc.addSenha(QStringLiteral("7"), 1);
    QTRY_COMPARE(server.requests().size(), 2);
    QCoro::waitFor(road.bloc.buscaHistorico(50));
    QCoro::waitFor(road.bloc.removeSenha(3));
    QCoro::waitFor(std::move(slowHistory));
    QCoro::waitFor(std::move(slowCall));

    // The fast /50 result is published before the slow /20 one, so the last history state is the
    // older request's answer.
    QTRY_COMPARE(historico.statuses(),
                 (QList<Status>{Status::LOADING, Status::LOADING, Status::SUCCESS, Status::SUCCESS}));
    QCOMPARE(senhasOf(historico.states[2]), QStringList{"cinquenta"});
    QCOMPARE(senhasOf(historico.states[3]), QStringList{"vinte"});
    // The refused withdrawal shows as ERROR before the slower call's SUCCESS on the same stream.
    QTRY_COMPARE(senha.statuses(), (QList<Status>{Status::LOADING, Status::LOADING, Status::ERROR, Status::SUCCESS}));
    QCOMPARE(senha.failureMessage(2), QStringLiteral("retirada recusada"));
    QCOMPARE(senha.states[3].dataAs<Mensagem>()->mensagem, QStringLiteral("lancada"));

    // The screens reset the call's state themselves.
    road.bloc.changeStatus(ResponseState::non());
    // changeStatus adds a fifth state, NON, to the senha stream.
    QTRY_COMPARE(senha.statuses().size(), 5);
    QCOMPARE(senha.statuses().last(), Status::NON);
    // A recorder created now gets only the current SUCCESS, so the stream replays its latest state
    // to new listeners.
    StateRecorder late(road.bloc.historicoStream());
    QTRY_COMPARE(late.statuses(), QList<Status>{Status::SUCCESS});
  }
};

// No GUI application is needed, since only the bloc and HTTP are exercised.
QTEST_GUILESS_MAIN(TestTecladoOperations)
#include "tst_teclado_operations.moc"
