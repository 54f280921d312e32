// Panels that hold a request open until the list changes.
#include "server/http_server.h"
#include "server/ticket_api.h"
#include "server/ticket_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace velquor::server;

// The tests run a real TicketStore, TicketApi and HttpServer on a loopback port and talk to them
// through QNetworkAccessManager or raw sockets. TicketApi reads its clock from the member now, so
// a test moves time by assigning it instead of waiting.
class TestAguardarSenhas : public QObject {
  Q_OBJECT

 private slots:
  // init runs before every test, so each test opens a new store file inside the one temporary
  // directory.
  void init() {
    QVERIFY(dir.isValid());
    now = QDateTime(QDate(2026, 12, 16), QTime(9, 0));
    store = std::make_unique<TicketStore>();
    QVERIFY2(store->open(dir.filePath(QStringLiteral("w.sqlite"))), qPrintable(store->error()));
    // The expiry row moves the clock 31 minutes against this 30 and expects the ticket gone, so
    // the value is taken in minutes.
    config.tempo = 30;
    // The lambda reads now at every call, so later assignments to now reach the API.
    api = std::make_unique<TicketApi>(*store, config, [this] { return now; });
    http = std::make_unique<HttpServer>([this](const HttpRequest& r) { return api->handle(r); });
    // Port 0 lets the system pick a free port, and base is built from the port actually bound.
    QVERIFY(http->listen(QHostAddress::LocalHost, 0));
    base = QStringLiteral("http://127.0.0.1:%1/datasnap/rest/TServerMethods/").arg(http->port());
  }
  void cleanup() {
    // The objects are released in reverse order of creation: http calls into api, and api was
    // built over store. Removing the file lets the next init start from an empty database.
    http.reset();
    api.reset();
    store.reset();
    QFile::remove(dir.filePath(QStringLiteral("w.sqlite")));
  }

  // The list answer offers the wait and names its version; the version
  // follows the list's content, not the time it was built.
  void theListOffersTheWaitAndItsVersion() {
    QNetworkReply* first = send("GET", QStringLiteral("SenhasPainel"));
    QVERIFY(finish(first));
    QCOMPARE(first->rawHeader("X-Velquor-Aguardar"), QByteArray("1"));
    const QByteArray empty = first->rawHeader("X-Velquor-Versao");
    QVERIFY(!empty.isEmpty());
    call("A1");
    const QByteArray one = versionHeader();
    QVERIFY(one != empty);
    now = now.addSecs(60);
    // Moving the clock alone rebuilds the list, yet the version must stay the same because the
    // tickets are the same.
    QCOMPARE(versionHeader(), one);  // rebuilt by the clock, same tickets
    withdraw(1);
    // Withdrawing the only ticket brings back the empty-list version, which shows the version
    // comes from the list's content.
    QCOMPARE(versionHeader(), empty);
  }

  // A wait with the current version is held until a call, a withdrawal or an
  // expiry changes the list; then it answers the new version, which the list
  // answer names too.
  void aChangeAnswersTheWaiters_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("call") << "call";
    QTest::newRow("withdrawal") << "withdrawal";
    QTest::newRow("expiry") << "expiry";
  }
  void aChangeAnswersTheWaiters() {
    QFETCH(QString, change);
    call("B1");
    const QByteArray v = versionHeader();
    QList<QNetworkReply*> waits;
    for (int i = 0; i < 3; ++i) waits << send("GET", QStringLiteral("AguardarSenhas?versao=") + QString::fromLatin1(v));
    // QTRY polls because the requests travel through the event loop. The count reaches 3 only once
    // the server has parked all three.
    QTRY_COMPARE(api->waiters().count(), 3);
    // A failed call changes nothing.
    QNetworkReply* refused = send("POST", QStringLiteral("lancarsenhapainel"), "{\"SenhaPainel\":\"\",\"CatalogoId\":0}");
    QVERIFY(finish(refused));
    QCOMPARE(refused->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
    QTest::qWait(2 * ListWaiters::kCheckMs);
    for (auto* w : waits) QVERIFY(!w->isFinished());

    if (change == "call") call("B2");
    if (change == "withdrawal") withdraw(1);
    // 31 minutes goes past the 30 set in init, so B1 expires without any request.
    if (change == "expiry") now = now.addSecs(31 * 60);
    for (auto* w : waits) {
      QVERIFY(finish(w));
      QCOMPARE(w->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
      const QJsonObject o = QJsonDocument::fromJson(w->readAll()).object();
      // A wait answer holds only Versao, and that value must equal the X-Velquor-Versao header the
      // list gives at that moment.
      QCOMPARE(o.keys(), QStringList{"Versao"});
      QCOMPARE(QByteArray::number(o.value(QStringLiteral("Versao")).toInteger()), versionHeader());
    }
    QVERIFY(versionHeader() != v);
    // Answered waits no longer count as waiters.
    QCOMPARE(api->waiters().count(), 0);
  }

  // Answered at once: a version that is not the current one, or none; refused:
  // a version that is not a number, and other methods.
  void immediateAnswers_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("current");  // answers the current version
    // 12345 is not the current version, so the server answers at once with the current one. A
    // missing versao behaves the same way.
    QTest::newRow("stale") << QByteArray("GET") << "?versao=12345" << 200 << true;
    QTest::newRow("none") << QByteArray("GET") << "" << 200 << true;
    QTest::newRow("not a number") << QByteArray("GET") << "?versao=abc" << 400 << false;
    QTest::newRow("negative") << QByteArray("GET") << "?versao=-1" << 400 << false;
    // A number too big for 64 bits is refused with 400, like text that is not a number.
    QTest::newRow("too large") << QByteArray("GET") << "?versao=99999999999999999999999" << 400 << false;
    // Only GET may wait; POST gets 405.
    QTest::newRow("post") << QByteArray("POST") << "?versao=1" << 405 << false;
  }
  void immediateAnswers() {
    QFETCH(QByteArray, method);
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(bool, current);
    call("C1");
    QNetworkReply* r = send(method, QStringLiteral("AguardarSenhas") + query, method == "POST" ? "{}" : QByteArray());
    // A 2 s limit shows that these requests are not held.
    QVERIFY(finish(r, 2000));
    QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    const QJsonObject o = QJsonDocument::fromJson(r->readAll()).object();
    if (current) {
      QCOMPARE(QByteArray::number(o.value(QStringLiteral("Versao")).toInteger()), versionHeader());
    } else {
      // Refusals carry Mensagem instead of Versao.
      QVERIFY(o.contains(QStringLiteral("Mensagem")));
    }
  }

  // With no change, the wait ends with the version it was given; a client
  // that went away meanwhile is forgotten without harm.
  void noChangeEndsTheWaitAtItsLimit() {
    // A shorter hold lets the test see the limit reached within its own timeouts.
    api->waiters().setWaitMs(300);
    const QByteArray v = versionHeader();
    QNetworkReply* w = send("GET", QStringLiteral("AguardarSenhas?versao=") + QString::fromLatin1(v));
    // This raw socket sends the same wait and is aborted while its wait is held. The count falling
    // back to 0 shows that the server drops the wait once its client is gone.
    QTcpSocket gone;
    gone.connectToHost(QHostAddress::LocalHost, http->port());
    QVERIFY(gone.waitForConnected(2000));
    gone.write("GET /datasnap/rest/TServerMethods/AguardarSenhas?versao=" + v + " HTTP/1.1\r\nHost: x\r\n\r\n");
    QTRY_COMPARE(api->waiters().count(), 2);
    gone.abort();
    QVERIFY(finish(w));
    QCOMPARE(w->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // With no change, the answer repeats the version that was sent.
    QCOMPARE(QByteArray::number(QJsonDocument::fromJson(w->readAll()).object().value(QStringLiteral("Versao")).toInteger()), v);
    QTRY_COMPARE(api->waiters().count(), 0);
  }

  // Answers on one connection keep the requests' order: what was sent behind
  // a wait is answered after it.
  void requestsBehindAWaitKeepTheirOrder() {
    const QByteArray v = versionHeader();
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, http->port());
    QVERIFY(s.waitForConnected(2000));
    // Both requests share one keep-alive connection, and the second is pipelined behind the held
    // wait.
    s.write("GET /datasnap/rest/TServerMethods/AguardarSenhas?versao=" + v + " HTTP/1.1\r\nHost: x\r\n\r\n");
    QTRY_COMPARE(api->waiters().count(), 1);
    s.write("GET /datasnap/rest/TServerMethods/ConfiguracoesSenhaPainel HTTP/1.1\r\nHost: x\r\n\r\n");
    QTest::qWait(200);
    // Nothing arrives while the wait is held, not even the answer to the later request.
    QCOMPARE(s.bytesAvailable(), 0);
    call("D1");
    QByteArray got;
    // The comma expression first appends what has arrived, then counts the status lines, until
    // both answers are in.
    QTRY_VERIFY((got += s.readAll(), got.count("HTTP/1.1 200") == 2));
    QVERIFY(got.indexOf("\"Versao\"") < got.indexOf("\"Configuracao\""));
  }

 private:
  // Content-Type is set only when a body is given. The body defaults to null, so GET requests
  // carry neither.
  QNetworkReply* send(const QByteArray& method, const QString& op, const QByteArray& body = {}) {
    QNetworkRequest req{QUrl(base + op)};
    if (!body.isNull()) req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    return net.sendCustomRequest(req, method, body);
  }
  static bool finish(QNetworkReply* r, int ms = 5000) {
    // The spy waits only while the reply is unfinished; a spy made after the signal had fired
    // would sit out the whole ms.
    if (!r->isFinished()) QSignalSpy(r, &QNetworkReply::finished).wait(ms);
    return r->isFinished();
  }
  // Returns the version header of the current list answer without checking its status.
  QByteArray versionHeader() {
    QNetworkReply* r = send("GET", QStringLiteral("SenhasPainel"));
    finish(r);
    return r->rawHeader("X-Velquor-Versao");
  }
  // Launches a ticket under catalog 0 and requires 200.
  void call(const QString& text) {
    QNetworkReply* r = send("POST", QStringLiteral("lancarsenhapainel"),
                            QStringLiteral("{\"SenhaPainel\":\"%1\",\"CatalogoId\":0}").arg(text).toUtf8());
    QVERIFY(finish(r));
    QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  }
  // The tests pass id 1 for the first ticket launched after init.
  void withdraw(int id) {
    QNetworkReply* r = send("POST", QStringLiteral("retirarsenhapainel"), QStringLiteral("{\"SenhaPainelId\":%1}").arg(id).toUtf8());
    QVERIFY(finish(r));
    QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  }

  // The directory lives for the whole run; each test only replaces the database file inside it.
  QTemporaryDir dir;
  QDateTime now;
  ServerConfig config;
  std::unique_ptr<TicketStore> store;
  std::unique_ptr<TicketApi> api;
  std::unique_ptr<HttpServer> http;
  QNetworkAccessManager net;
  QString base;
};

QTEST_GUILESS_MAIN(TestAguardarSenhas)
#include "tst_aguardar_senhas.moc"
