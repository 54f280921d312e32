/*
 * Runs the ticket HTTP API tests once against SQLite and once against PostgreSQL, picked by the
 * global "postgres" data column. init opens a TicketStore, fixes the clock and the config, and
 * serve() builds a TicketWriter, a TicketApi reading the clock through a lambda, and an HttpServer
 * on a free local port. Most tests send real requests through the blocking request() helper and
 * move `now` forward to age tickets. Others call handle() directly to compare exact bytes, hold a
 * database lock from a second session, or start the real server executable and kill it. cleanup
 * destroys the server before the API and the store.
 */
#include "server/http_server.h"
#include "server/ticket_api.h"
#include "server/ticket_store.h"
#include "support/postgres_server.h"
#include "support/server_process.h"
#include "app/shared/models/catalogo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace velquor::server;

namespace {

// On a timeout or a connection failure the status stays 0, because an absent status attribute
// converts to 0; raw keeps the bytes so a failing check can print them.
struct Answer {
  int status = 0;
  QJsonObject body;
  QByteArray raw;
};

// Sends any method through sendCustomRequest and blocks for up to 5 s. If the wait times out, the
// reply is still read, so the caller sees status 0 and an empty body rather than a hang.
Answer request(QNetworkAccessManager& net, const QByteArray& method, const QString& url,
               const QByteArray& body = {}, const QByteArray& type = "application/json") {
  QNetworkRequest req{QUrl(url)};
  // isNull rather than isEmpty: the default body is a null array, so bodiless requests carry no
  // Content-Type even when a type is passed, while "{}" still gets one.
  if (!body.isNull()) req.setHeader(QNetworkRequest::ContentTypeHeader, type);
  QNetworkReply* reply = net.sendCustomRequest(req, method, body);
  QSignalSpy done(reply, &QNetworkReply::finished);
  done.wait(5000);
  Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), {}, reply->readAll()};
  // A body that is not a JSON object gives an empty object here, so code() then returns -1.
  a.body = QJsonDocument::fromJson(a.raw).object();
  // The manager owns the reply; deleteLater frees it on a later turn of the event loop.
  reply->deleteLater();
  return a;
}

// -1 marks a missing or non-numeric key, keeping it apart from the 0 that refusals return.
int code(const Answer& a) { return a.body.value(QStringLiteral("CodigoRetorno")).toInt(-1); }
QJsonObject mensagem(const Answer& a) { return a.body.value(QStringLiteral("Mensagem")).toObject(); }
// Keeps the order of the answer's array, so list comparisons also check the order the server
// chose.
QStringList texts(const Answer& a) {
  QStringList out;
  for (const auto& t : a.body.value(QStringLiteral("Senhas")).toArray())
    out << t.toObject().value(QStringLiteral("SenhaPainel")).toString();
  return out;
}

}  // namespace

class TestTicketApi : public QObject {
  Q_OBJECT

 private slots:
  // Every test runs on both backends.
  void initTestCase_data() {
    // Every test function runs once per row of this column, which init reads with QFETCH_GLOBAL.
    QTest::addColumn<bool>("postgres");
    QTest::newRow("sqlite") << false;
    QTest::newRow("postgresql") << true;
  }
  void initTestCase() { QVERIFY2(pg.start(), qPrintable(pg.error())); }

  void init() {
    QFETCH_GLOBAL(bool, postgres);
    QVERIFY(dir.isValid());
    // For PostgreSQL this is a connection string that is later parsed as a URL; for SQLite it is a
    // file inside the temporary directory.
    database = postgres ? pg.createDatabase() : dir.filePath(QStringLiteral("t.sqlite"));
    QVERIFY2(!database.isEmpty(), qPrintable(pg.error()));
    password = postgres ? pg.password() : QString();
    // The API reads this field through the lambda in serve(), so expiry times are exact: a call at
    // 09:05:03 with tempo 30 expires at 09:35:03.
    now = QDateTime(QDate(2026, 12, 16), QTime(9, 5, 3));
    store = std::make_unique<TicketStore>();
    QVERIFY2(store->open(database, password), qPrintable(store->error()));
    config.tempo = 30;
    config.modulo = 3;
    config.empresa = 401;
    // serve() opens a separate writer connection to the same database that the store already holds
    // open.
    serve();
  }
  void cleanup() {
    // The HTTP server goes first so that no handler can run while the API and the store are being
    // destroyed.
    http.reset();
    writer.reset();
    api.reset();
    store.reset();
    // The SQLite file is removed so each test starts empty; PostgreSQL gets a new database from
    // createDatabase in every init.
    QFile::remove(dir.filePath(QStringLiteral("t.sqlite")));
  }

  // The colours are not set in init, so they are compared with whatever defaults ServerConfig
  // carries.
  void configurationAnswersTheConfiguredValues() {
    const Answer a = get(QStringLiteral("ConfiguracoesSenhaPainel"));
    QCOMPARE(a.status, 200);
    QCOMPARE(mensagem(a).value(QStringLiteral("CodigoRetorno")).toInt(), 1);
    const QJsonObject c = a.body.value(QStringLiteral("Configuracao")).toObject();
    QCOMPARE(c.value(QStringLiteral("ModuloSenhaPainel")).toInt(), 3);
    QCOMPARE(c.value(QStringLiteral("TempoSenhaPainel")).toInt(), 30);
    QCOMPARE(c.value(QStringLiteral("EmpresaIdTavkinDelivery")).toInt(), 401);
    QCOMPARE(c.value(QStringLiteral("CorPrimaria")).toString(), config.corPrimaria);
    QCOMPARE(c.value(QStringLiteral("CorSecundaria")).toString(), config.corSecundaria);
  }

  // The apps and other clients read these bytes: key order, nulls, left-out keys
  // and the text of each message are all part of the answer.
  void answersKeepTheirExactBytes() {
    // advanceSecs is applied after the step's answer is checked, so it moves the clock only for
    // the steps that follow.
    struct Step {
      QByteArray method;
      QByteArray path;
      QByteArray body;
      int status;
      QByteArray answer;
      int advanceSecs = 0;
    };
    // GET answers nest the return code inside a "Mensagem" object, while POST answers put
    // CodigoRetorno at the top level, so only the GET steps share this prefix.
    const QByteArray ok = "{\"Mensagem\":{\"CodigoRetorno\":1,\"Mensagem\":";
    // Trace: the call is stored at 09:05:03 and expires 30 minutes later at 09:35:03; the clock
    // then moves 5 s, so the withdrawal is stamped 09:05:08. A repeated withdrawal returns code 3,
    // an unknown id returns code 2, and an unknown operation returns 404 with code 0.
    const Step steps[] = {
        {"GET", "ConfiguracoesSenhaPainel", {}, 200,
         ok + "\"Configuração carregada.\"},\"Configuracao\":{\"ModuloSenhaPainel\":3,\"TempoSenhaPainel\":30,"
              "\"EmpresaIdTavkinDelivery\":401,\"CorPrimaria\":\"1a237e\",\"CorSecundaria\":\"ffffff\"}}"},
        {"POST", "lancarsenhapainel", "{\"SenhaPainel\":\"Zé 7\",\"CatalogoId\":7}", 200,
         "{\"CodigoRetorno\":1,\"Mensagem\":\"Senha Zé 7 chamada.\"}", 5},
        {"GET", "SenhasPainel", {}, 200,
         ok + "\"Senhas carregadas.\"},\"Senhas\":[{\"SenhaPainelId\":1,\"SenhaPainel\":\"Zé 7\",\"CatalogoId\":7,"
              "\"DataAdicao\":\"16/12/2026 09:05:03\",\"DataExpiracao\":\"16/12/2026 09:35:03\"}]}"},
        {"POST", "retirarsenhapainel", "{\"SenhaPainelId\":1}", 200, "{\"CodigoRetorno\":1,\"Mensagem\":\"Senha retirada.\"}"},
        {"GET", "SenhasPainel", {}, 200, ok + "\"Senhas carregadas.\"},\"Senhas\":[]}"},
        {"GET", "HistoricoSenhasPainel/5", {}, 200,
         ok + "\"Histórico carregado.\"},\"Senhas\":[{\"SenhaPainelId\":1,\"SenhaPainel\":\"Zé 7\",\"CatalogoId\":7,"
              "\"DataAdicao\":\"16/12/2026 09:05:03\",\"DataExpiracao\":\"16/12/2026 09:35:03\","
              "\"DataRetirada\":\"16/12/2026 09:05:08\"}]}"},
        {"POST", "retirarsenhapainel", "{\"SenhaPainelId\":1}", 200,
         "{\"CodigoRetorno\":3,\"Mensagem\":\"Esta senha já foi retirada.\"}"},
        {"POST", "retirarsenhapainel", "{\"SenhaPainelId\":9}", 200,
         "{\"CodigoRetorno\":2,\"Mensagem\":\"Senha não encontrada.\"}"},
        {"GET", "Outra", {}, 404, "{\"CodigoRetorno\":0,\"Mensagem\":\"Operação desconhecida.\"}"},
    };
    for (const Step& step : steps) {
      // Calling handle() directly skips the network, so the body and the content type can be
      // compared byte for byte.
      const HttpResponse r = api->handle({step.method, kTicketPrefix + step.path, {},
                                          {{"content-type", "application/json"}}, step.body, {}, {}});
      QCOMPARE(r.status, step.status);
      QCOMPARE(r.contentType, QByteArray("application/json; charset=utf-8"));
      QCOMPARE(r.body, step.answer);
      now = now.addSecs(step.advanceSecs);
    }

    // A std::nullopt colour comes out as JSON null, not as an omitted key, as the expected bytes
    // show.
    QMap<qint64, QList<velquor::Catalogo>> catalogs;
    catalogs.insert(401, {velquor::Catalogo{1, QStringLiteral("Caixa"), QStringLiteral("caixa.png"),
                                            QStringLiteral("112233"), std::nullopt}});
    const CatalogApi catalogApi(catalogs);
    const auto catalogsOf = [&](const QByteArray& body) {
      return catalogApi.handle({"POST", kCatalogPath, {}, {{"content-type", "application/json"}}, body, {}, {}}).body;
    };
    QCOMPARE(catalogsOf("{\"EmpresaId\":401}"),
             QByteArray("{\"CodigoRetorno\":1,\"Mensagem\":\"Catálogos carregados.\",\"Catalogos\":[{\"CatalogoId\":1,"
                        "\"Descricao\":\"Caixa\",\"NomeArquivoImagem\":\"caixa.png\",\"CorPrimaria\":\"112233\","
                        "\"CorSecundaria\":null}]}"));
    // A company with no entry still gets an empty "Catalogos" array and code 2.
    QCOMPARE(catalogsOf("{\"EmpresaId\":9}"),
             QByteArray("{\"CodigoRetorno\":2,\"Mensagem\":\"Empresa sem catálogos.\",\"Catalogos\":[]}"));
  }

  void callListWithdrawAndHistory() {
    // CatalogoId 0 is accepted, and this first ticket is stamped at the initial clock, 09:05:03.
    QVERIFY(code(post("lancarsenhapainel", "{\"SenhaPainel\":\"41\",\"CatalogoId\":0}")) == 1);
    // Moving 60 s puts the second call at 09:06:03, so it expires at 09:36:03.
    now = now.addSecs(60);
    const Answer called = post("lancarsenhapainel", "{\"SenhaPainel\":\"Maria Silva\",\"CatalogoId\":7}");
    QCOMPARE(called.status, 200);
    QCOMPARE(code(called), 1);
    QVERIFY(!called.body.value(QStringLiteral("Mensagem")).toString().isEmpty());

    Answer list = get(QStringLiteral("SenhasPainel"));
    // The newer ticket comes first, even though both were called in the same test.
    QCOMPARE(texts(list), (QStringList{"Maria Silva", "41"}));  // newest first
    const QJsonObject maria = list.body.value(QStringLiteral("Senhas")).toArray().first().toObject();
    QCOMPARE(maria.value(QStringLiteral("CatalogoId")).toInt(), 7);
    QCOMPARE(maria.value(QStringLiteral("DataAdicao")).toString(), QStringLiteral("16/12/2026 09:06:03"));
    QCOMPARE(maria.value(QStringLiteral("DataExpiracao")).toString(), QStringLiteral("16/12/2026 09:36:03"));
    // An active ticket leaves out the withdrawal key entirely rather than sending it as null.
    QVERIFY(!maria.contains(QStringLiteral("DataRetirada")));

    // The id is taken from the listing, so the test does not depend on how either backend numbers
    // its rows.
    const qint64 mariaId = maria.value(QStringLiteral("SenhaPainelId")).toInteger();
    // The withdrawal is stamped 5 s after the call, at 09:06:08, which the history check below
    // expects.
    now = now.addSecs(5);
    const QByteArray withdraw = "{\"SenhaPainelId\":" + QByteArray::number(mariaId) + "}";
    QCOMPARE(code(post("retirarsenhapainel", withdraw)), 1);
    QCOMPARE(texts(get(QStringLiteral("SenhasPainel"))), QStringList{"41"});

    // Withdrawn ones stay in the history, with their time.
    const Answer history = get(QStringLiteral("HistoricoSenhasPainel/20"));
    // The history holds both withdrawn and active tickets, newest first.
    QCOMPARE(texts(history), (QStringList{"Maria Silva", "41"}));
    QCOMPARE(history.body.value(QStringLiteral("Senhas")).toArray().first().toObject()
                 .value(QStringLiteral("DataRetirada")).toString(),
             QStringLiteral("16/12/2026 09:06:08"));
    // The number in the path limits the history to that many of the newest tickets.
    QCOMPARE(texts(get(QStringLiteral("HistoricoSenhasPainel/1"))), QStringList{"Maria Silva"});

    // A second withdrawal and an unknown id are refused with their own text.
    for (const QByteArray& body : {withdraw, QByteArray("{\"SenhaPainelId\":999}")}) {
      const Answer again = post("retirarsenhapainel", body);
      QCOMPARE(again.status, 200);
      // Only a code other than 1 is required here; the exact codes 3 and 2 are checked in
      // answersKeepTheirExactBytes.
      QVERIFY(code(again) != 1);
      QVERIFY(!again.body.value(QStringLiteral("Mensagem")).toString().isEmpty());
    }
  }

  void expiredTicketsLeaveThePanelButNotTheHistory() {
    QCOMPARE(code(post("lancarsenhapainel", "{\"SenhaPainel\":\"7\",\"CatalogoId\":0}")), 1);
    // Tempo 30 is 1800 s. At 1799 s the ticket still shows; at exactly 1800 s it is gone, so a
    // ticket counts as expired at the instant it reaches its expiry time.
    now = now.addSecs(30 * 60 - 1);
    QCOMPARE(texts(get(QStringLiteral("SenhasPainel"))), QStringList{"7"});
    now = now.addSecs(1);
    QVERIFY(texts(get(QStringLiteral("SenhasPainel"))).isEmpty());
    // Expiry only hides the ticket from the panel listing; the history still returns it.
    QCOMPARE(texts(get(QStringLiteral("HistoricoSenhasPainel/50"))), QStringList{"7"});
  }

  // Each row gives the method, the path under the API prefix, the body, the Content-Type, and the
  // expected HTTP status.
  void badInputIsRefusedAndChangesNothing_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<int>("status");
    const QByteArray json = "application/json";
    QTest::newRow("malformed json") << QByteArray("POST") << "lancarsenhapainel" << QByteArray("{\"SenhaPainel\":") << json << 400;
    QTest::newRow("array body") << QByteArray("POST") << "lancarsenhapainel" << QByteArray("[1]") << json << 400;
    QTest::newRow("missing ticket") << QByteArray("POST") << "lancarsenhapainel" << QByteArray("{\"CatalogoId\":0}") << json << 400;
    QTest::newRow("missing catalog") << QByteArray("POST") << "lancarsenhapainel" << QByteArray("{\"SenhaPainel\":\"1\"}") << json << 400;
    QTest::newRow("ticket as number") << QByteArray("POST") << "lancarsenhapainel" << QByteArray("{\"SenhaPainel\":1,\"CatalogoId\":0}") << json << 400;
    QTest::newRow("catalog as text") << QByteArray("POST") << "lancarsenhapainel" << QByteArray("{\"SenhaPainel\":\"1\",\"CatalogoId\":\"0\"}") << json << 400;
    QTest::newRow("catalog 1.5") << QByteArray("POST") << "lancarsenhapainel" << QByteArray("{\"SenhaPainel\":\"1\",\"CatalogoId\":1.5}") << json << 400;
    QTest::newRow("empty ticket") << QByteArray("POST") << "lancarsenhapainel" << QByteArray("{\"SenhaPainel\":\"\",\"CatalogoId\":0}") << json << 400;
    QTest::newRow("not json type") << QByteArray("POST") << "lancarsenhapainel" << QByteArray("{\"SenhaPainel\":\"1\",\"CatalogoId\":0}") << QByteArray("text/plain") << 415;
    // 70000 bytes is more than 64 KiB (65536), so this row expects 413 rather than a parse error.
    QTest::newRow("body over 64 KiB") << QByteArray("POST") << "lancarsenhapainel"
                                      << QByteArray("{\"SenhaPainel\":\"") + QByteArray(70000, 'a') + "\",\"CatalogoId\":0}" << json << 413;
    QTest::newRow("id as text") << QByteArray("POST") << "retirarsenhapainel" << QByteArray("{\"SenhaPainelId\":\"1\"}") << json << 400;
    // With an empty body, request() sends no Content-Type, so this row tests only the method
    // check.
    QTest::newRow("get on a post path") << QByteArray("GET") << "lancarsenhapainel" << QByteArray() << json << 405;
    QTest::newRow("post on a get path") << QByteArray("POST") << "SenhasPainel" << QByteArray("{}") << json << 405;
    QTest::newRow("delete") << QByteArray("DELETE") << "SenhasPainel" << QByteArray() << json << 405;
    QTest::newRow("unknown operation") << QByteArray("GET") << "Outra" << QByteArray() << json << 404;
    QTest::newRow("history count not a number") << QByteArray("GET") << "HistoricoSenhasPainel/abc" << QByteArray() << json << 400;
    // A count of 100000 is refused, while counts of 50 and 100 are accepted elsewhere in these
    // tests.
    QTest::newRow("history count too large") << QByteArray("GET") << "HistoricoSenhasPainel/100000" << QByteArray() << json << 400;
  }

  void badInputIsRefusedAndChangesNothing() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, type);
    QFETCH(int, status);
    // Storing one ticket first lets the history check below show that the refused request added
    // nothing.
    QCOMPARE(code(post("lancarsenhapainel", "{\"SenhaPainel\":\"1\",\"CatalogoId\":0}")), 1);
    const Answer a = request(net, method, base + path, body, type);
    QCOMPARE(a.status, status);
    // Every refusal carries code 0, which keeps it apart from the codes 2 and 3 of refused
    // withdrawals.
    QCOMPARE(code(a), 0);
    QVERIFY2(!a.body.value(QStringLiteral("Mensagem")).toString().isEmpty(), a.raw.constData());
    QCOMPARE(texts(get(QStringLiteral("HistoricoSenhasPainel/50"))), QStringList{"1"});
    // A path outside the prefix also gets 404, which shows the server still answers after the bad
    // request.
    QCOMPARE(request(net, "GET", QStringLiteral("http://127.0.0.1:%1/outro").arg(http->port())).status, 404);
  }

  void ticketsSurviveARestart() {
    QCOMPARE(code(post("lancarsenhapainel", "{\"SenhaPainel\":\"persist\",\"CatalogoId\":0}")), 1);
    // The file and the PostgreSQL database both stay, so the new store opened next sees the old
    // ticket.
    cleanupKeepingFile();
    store = std::make_unique<TicketStore>();
    QVERIFY(store->open(database, password));
    // serve() listens on a new port and rebuilds base from it.
    serve();
    QCOMPARE(texts(get(QStringLiteral("SenhasPainel"))), QStringList{"persist"});
  }

  // A change waiting for the database (another session holds the table) holds
  // up its own keypad only: panels are answered meanwhile, and the call is
  // acknowledged once it is stored.
  void pollsAreAnsweredWhileAChangeWaitsForTheDatabase() {
    QFETCH_GLOBAL(bool, postgres);
    QCOMPARE(code(post("lancarsenhapainel", "{\"SenhaPainel\":\"1\",\"CatalogoId\":0}")), 1);
    // A named connection avoids the default one. removeDatabase runs only after the block ends,
    // once no QSqlDatabase copy of it is left alive.
    const QString name = QStringLiteral("holder");
    {
      QSqlDatabase holder = QSqlDatabase::addDatabase(postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
      if (postgres) {
        // The PostgreSQL database string is read as a URL; its path without the leading slash is
        // the database name.
        const QUrl url(database);
        holder.setHostName(url.host());
        holder.setPort(url.port());
        holder.setDatabaseName(url.path().mid(1));
        holder.setUserName(url.userName());
        holder.setPassword(password);
      } else {
        holder.setDatabaseName(database);
      }
      QVERIFY2(holder.open(), qPrintable(holder.lastError().text()));
      QSqlQuery q(holder);
      // The open transaction keeps the lock. In SQLite the uncommitted insert holds the write
      // lock; in PostgreSQL, EXCLUSIVE mode blocks writes but still allows plain reads. ROLLBACK
      // later drops the "held" row.
      QVERIFY(q.exec(QStringLiteral("BEGIN")));
      QVERIFY2(q.exec(postgres ? QStringLiteral("LOCK TABLE senhas IN EXCLUSIVE MODE")
                               : QStringLiteral("INSERT INTO senhas (senha, catalogo_id, data_adicao, data_expiracao)"
                                                " VALUES ('held', 0, 0, 0)")),
               qPrintable(q.lastError().text()));

      QNetworkRequest req{QUrl(base + QStringLiteral("lancarsenhapainel"))};
      req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
      // The post is not waited for; it stays pending while the writer is blocked.
      QNetworkReply* call = net.post(req, QByteArray("{\"SenhaPainel\":\"2\",\"CatalogoId\":0}"));
      QTest::qWait(100);  // the call is now waiting for the table
      QVERIFY(!call->isFinished());
      // These polls must be answered while the call is still stuck, which shows reads do not queue
      // behind the blocked write.
      for (int i = 0; i < 3; ++i) QCOMPARE(texts(get(QStringLiteral("SenhasPainel"))), QStringList{"1"});
      QVERIFY(!call->isFinished());

      QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
      // The call may finish before a spy exists, so the spy is only created and waited on if it
      // has not finished yet.
      if (!call->isFinished()) QVERIFY(QSignalSpy(call, &QNetworkReply::finished).wait(5000));
      QCOMPARE(call->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
      QCOMPARE(QJsonDocument::fromJson(call->readAll()).object().value(u"CodigoRetorno").toInt(), 1);
      call->deleteLater();
    }
    QSqlDatabase::removeDatabase(name);
    // The rolled-back "held" row does not appear, and the delayed call "2" comes first as the
    // newest ticket.
    QCOMPARE(texts(get(QStringLiteral("SenhasPainel"))), (QStringList{"2", "1"}));
  }

  void acknowledgedCallsSurviveSigkill() {
    // The real executable, killed right after each acknowledgement.
    QFETCH_GLOBAL(bool, postgres);
    // A separate database keeps the child processes apart from the store that init opened in this
    // process.
    const QString db = postgres ? pg.createDatabase() : dir.filePath(QStringLiteral("kill.sqlite"));
    // Port 0 makes the child choose a free port, which startServerProcess returns (0 on failure).
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--database"), db};
    if (postgres) arguments << QStringLiteral("--database-password-file") << pg.passwordFile();
    QStringList acknowledged;
    // Each of the five rounds starts a fresh process, checks that every earlier acknowledged call
    // is present, makes one call, and then kills the process without letting it shut down.
    for (int round = 0; round < 5; ++round) {
      QProcess server;
      const quint16 port = startServerProcess(server, QStringLiteral(VELQUOR_SERVER_BIN), arguments);
      QVERIFY(port);
      const QString url = QStringLiteral("http://127.0.0.1:%1/datasnap/rest/TServerMethods/").arg(port);
      if (round > 0) QCOMPARE(texts(request(net, "GET", url + QStringLiteral("HistoricoSenhasPainel/100"))).size(), acknowledged.size());
      const QString ticket = QStringLiteral("k%1").arg(round);
      const Answer a = request(net, "POST", url + QStringLiteral("lancarsenhapainel"),
                               QStringLiteral("{\"SenhaPainel\":\"%1\",\"CatalogoId\":0}").arg(ticket).toUtf8());
      QCOMPARE(code(a), 1);
      // Prepending keeps the list newest first, matching the order of the history.
      acknowledged.prepend(ticket);
      server.kill();
      QVERIFY(server.waitForFinished());
    }
    // Opened only after every process has ended; for SQLite the password is empty.
    TicketStore reopened;
    QVERIFY(reopened.open(db, password));
    QStringList held;
    const auto history = reopened.history(100);
    QVERIFY(history);
    for (const auto& t : *history) held << t.text;
    QCOMPARE(held, acknowledged);
  }

  void catalogServiceAnswersPerCompany() {
    QMap<qint64, QList<velquor::Catalogo>> catalogs;
    catalogs.insert(401, {velquor::Catalogo{1, QStringLiteral("Caixa"), QStringLiteral("caixa.png"),
                                            QStringLiteral("112233"), QStringLiteral("ffffff")}});
    CatalogApi catalogApi(catalogs);
    // catalogApi is declared before the server, so it outlives the handler lambda that captures it
    // by reference.
    HttpServer service([&](const HttpRequest& r) { return catalogApi.handle(r); });
    QVERIFY(service.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("http://127.0.0.1:%1%2").arg(service.port()).arg(QLatin1String(kCatalogPath));
    const Answer known = request(net, "POST", url, "{\"EmpresaId\":401}");
    QCOMPARE(known.status, 200);
    QCOMPARE(known.body.value(QStringLiteral("CodigoRetorno")).toInt(), 1);
    QCOMPARE(known.body.value(QStringLiteral("Catalogos")).toArray().size(), 1);
    const Answer unknown = request(net, "POST", url, "{\"EmpresaId\":9}");
    QCOMPARE(unknown.status, 200);
    QVERIFY(unknown.body.value(QStringLiteral("CodigoRetorno")).toInt() != 1);
    // An EmpresaId sent as a string is a 400, not a "no catalogs" answer.
    QCOMPARE(request(net, "POST", url, "{\"EmpresaId\":\"401\"}").status, 400);
    QCOMPARE(request(net, "GET", url).status, 405);
  }

 private:
  // The API as the server runs it: changes committed by the writer's thread.
  void serve() {
    // The store from init is reused; serve() adds a writer with its own connection, then the API,
    // then the HTTP server.
    writer = std::make_unique<TicketWriter>();
    QVERIFY2(writer->open(database, password), qPrintable(writer->error()));
    // The lambda captures this, so later changes to now are seen on every request.
    api = std::make_unique<TicketApi>(*store, config, [this] { return now; });
    api->setWriter(writer.get());
    http = std::make_unique<HttpServer>([this](const HttpRequest& r) { return api->handle(r); });
    // Port 0 lets the system pick a free port; base is built from the port actually bound.
    QVERIFY(http->listen(QHostAddress::LocalHost, 0));
    base = QStringLiteral("http://127.0.0.1:%1/datasnap/rest/TServerMethods/").arg(http->port());
  }
  // Same teardown as cleanup but without deleting the SQLite file, so a restart can reopen it.
  void cleanupKeepingFile() {
    http.reset();
    writer.reset();
    api.reset();
    store.reset();
  }
  Answer get(const QString& op) { return request(net, "GET", base + op); }
  Answer post(const char* op, const QByteArray& body) { return request(net, "POST", base + QLatin1String(op), body); }

  // The PostgreSQL server is shared by every test; only the database differs from init to init.
  PostgresServer pg;
  QTemporaryDir dir;
  QString database;
  QString password;
  QDateTime now;
  ServerConfig config;
  std::unique_ptr<TicketStore> store;
  std::unique_ptr<TicketWriter> writer;
  std::unique_ptr<TicketApi> api;
  std::unique_ptr<HttpServer> http;
  QNetworkAccessManager net;
  QString base;
};

QTEST_GUILESS_MAIN(TestTicketApi)
#include "tst_ticket_api.moc"
