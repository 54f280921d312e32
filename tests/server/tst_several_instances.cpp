/*
 * Runs real velquor-server processes on a PostgreSQL started by the test and talks to them over
 * HTTP. request makes one blocking call and returns the status, the parsed body and the raw bytes;
 * texts pulls ticket texts from a Senhas array; Instance starts one process on a free port, keeps
 * its base URL, and on stop collects everything it printed. The tests check that two instances on
 * one database share ticket ids, list versions and waits, survive the database stopping under
 * load, and keep the password out of their output.
 */
#include "support/postgres_server.h"
#include "support/server_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <set>

namespace {

// status stays 0 when no HTTP answer arrived; body is empty when raw is not a JSON object.
struct Answer {
  int status = 0;
  QJsonObject body;
  QByteArray raw;
};

// One request; a reply that does not come within 5 s counts as status 0.
Answer request(QNetworkAccessManager& net, const QString& url, const QByteArray& body = {}) {
  QNetworkRequest req{QUrl(url)};
  // The transfer timeout of 5 s aborts a stalled reply, and the spy waits 6 s, so the abort can
  // finish the reply first; with no HTTP status, toInt gives 0.
  req.setTransferTimeout(5000);
  QNetworkReply* reply;
  // A null body means GET; any non-null body, even an empty one, is posted as JSON.
  if (body.isNull()) {
    reply = net.get(req);
  } else {
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    reply = net.post(req, body);
  }
  QSignalSpy done(reply, &QNetworkReply::finished);
  done.wait(6000);
  Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), {}, reply->readAll()};
  a.body = QJsonDocument::fromJson(a.raw).object();
  reply->deleteLater();
  return a;
}

// Texts in the order of the answer's Senhas array; empty if the array is missing.
QStringList texts(const Answer& a) {
  QStringList out;
  for (const auto& t : a.body.value(QStringLiteral("Senhas")).toArray())
    out << t.toObject().value(QStringLiteral("SenhaPainel")).toString();
  return out;
}

// A velquor-server process on the given database.
struct Instance {
  std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
  QString base;
  QByteArray output;  // all it wrote, read when it has ended

  // "--port 0" comes before the caller's arguments, so the server picks a free port; a returned
  // port of 0 means the start failed. base ends with a slash so method names are appended
  // directly.
  bool start(const QStringList& arguments, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    process->setProcessEnvironment(env);
    const quint16 port = startServerProcess(*process, QStringLiteral(VELQUOR_SERVER_BIN),
                                            QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
    base = QStringLiteral("http://127.0.0.1:%1/datasnap/rest/TServerMethods/").arg(port);
    return port != 0;
  }
  // A test that fails early still stops its processes here.
  ~Instance() {
    if (process->state() != QProcess::NotRunning) stop();
  }
  // Terminates, waits up to 5 s, then adds both output streams to output and returns everything
  // gathered so far.
  QByteArray stop() {
    process->terminate();
    process->waitForFinished(5000);
    return output += process->readAllStandardOutput() + process->readAllStandardError();
  }
};

}  // namespace

// Several velquor-server processes on one PostgreSQL.
class TestSeveralInstances : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(pg.start(), qPrintable(pg.error())); }
  // A failed check can return while PostgreSQL is stopped; starting it again keeps the next test
  // from failing for that reason.
  void cleanup() {
    if (!pg.running()) QVERIFY2(pg.start(), qPrintable(pg.error()));  // after a failure while it was down
  }

  // The database stops under load and comes back: every request meanwhile is
  // answered 503 at once in the usual shape, no instance dies, both serve
  // again within one panel poll, no acknowledged call is lost, and changes
  // made through one instance still reach the other one's answers.
  void databaseRestartUnderLoad() {
    const QString db = pg.createDatabase();
    QVERIFY2(!db.isEmpty(), qPrintable(pg.error()));
    const QStringList arguments{QStringLiteral("--database"), db, QStringLiteral("--database-password-file"),
                                pg.passwordFile()};
    Instance a, b;
    QVERIFY(a.start(arguments));
    QVERIFY(b.start(arguments));
    // Prepended, so the list is newest first, the order the history answer is compared in below.
    QStringList acknowledged;
    int n = 0;
    // Even i calls through a and odd i through b, and each ticket is then looked for on the other
    // instance. n keeps counting across both rounds, so the tickets are c1 to c12. Returns false
    // at the first ticket that does not show.
    auto callThroughBoth = [&](int count) {
      for (int i = 0; i < count; ++i) {
        Instance& through = i % 2 ? b : a;
        const QString ticket = QStringLiteral("c%1").arg(++n);
        const Answer r = request(net, through.base + QStringLiteral("lancarsenhapainel"),
                                 QStringLiteral("{\"SenhaPainel\":\"%1\",\"CatalogoId\":0}").arg(ticket).toUtf8());
        if (r.status == 200 && r.body.value(u"CodigoRetorno").toInt() == 1) acknowledged.prepend(ticket);
        // What one instance stored reaches the other's answers within a panel
        // poll: as soon as PostgreSQL has delivered the notification.
        if (!onTheListWithinAPoll(i % 2 ? a : b, ticket)) return false;
      }
      return true;
    };
    QVERIFY(callThroughBoth(6));
    QCOMPARE(acknowledged.size(), 6);

    QVERIFY2(pg.stop(), qPrintable(pg.error()));
    // Polls and calls on both, all at once, as panels and keypads keep sending them.
    QList<QNetworkReply*> load;
    // i % 2 picks the instance and i % 4 < 2 picks poll or call: i 0 and 1 poll a and b, i 2 and 3
    // call through a and b, and so on, so each instance gets 10 polls and 10 calls.
    for (int i = 0; i < 40; ++i) {
      const Instance& to = i % 2 ? b : a;
      QNetworkRequest req{QUrl(to.base + (i % 4 < 2 ? QStringLiteral("SenhasPainel") : QStringLiteral("lancarsenhapainel")))};
      req.setTransferTimeout(5000);
      req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
      load << (i % 4 < 2 ? net.get(req) : net.post(req, QByteArray("{\"SenhaPainel\":\"x\",\"CatalogoId\":0}")));
    }
    for (QNetworkReply* reply : load) {
      if (!reply->isFinished()) QVERIFY(QSignalSpy(reply, &QNetworkReply::finished).wait(6000));
      // Each must be 503 with CodigoRetorno 0; toInt(-1) makes a missing field fail the check.
      QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
      const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
      QCOMPARE(body.value(u"CodigoRetorno").toInt(-1), 0);
      QVERIFY(!body.value(u"Mensagem").toString().isEmpty());
      reply->deleteLater();
    }

    QVERIFY2(pg.start(), qPrintable(pg.error()));
    QTest::qWait(2000);  // one panel poll
    for (Instance* i : {&a, &b}) {
      QCOMPARE(request(net, i->base + QStringLiteral("SenhasPainel")).status, 200);
      QCOMPARE(i->process->state(), QProcess::Running);
    }
    QVERIFY(callThroughBoth(6));
    QCOMPARE(acknowledged.size(), 12);
    // Exactly the 12 acknowledged calls, newest first; the "x" calls made while the database was
    // down were answered 503 and must not appear. 100 is above the count, so nothing is cut off.
    for (Instance* i : {&a, &b})
      QCOMPARE(texts(request(net, i->base + QStringLiteral("HistoricoSenhasPainel/100"))), acknowledged);
    for (Instance* i : {&a, &b}) {
      const QByteArray log = i->stop();
      // Each instance must log both the loss and the return of the database, and never the
      // password.
      QVERIFY2(log.contains("database unreachable") && log.contains("database reachable again"), log.constData());
      QVERIFY(!log.contains(pg.password().toUtf8()));
    }
  }

  // Polls about every 20 ms for up to 2 s; the ticket must be first on the list, the newest
  // position, and the last list seen is logged on failure.
  bool onTheListWithinAPoll(const Instance& instance, const QString& ticket) {
    QDeadlineTimer poll(2000);
    QStringList list;
    do {
      list = texts(request(net, instance.base + QStringLiteral("SenhasPainel")));
      if (list.startsWith(ticket)) return true;
      QTest::qWait(20);
    } while (!poll.hasExpired());
    qWarning() << ticket << "is not first on" << list;
    return false;
  }

  // Ids come from the database: unique whichever instance calls.
  // A panel waiting on one instance hears of a call made through the other,
  // and both instances name the same list with the same version.
  void aWaitOnOneInstanceHearsTheOther() {
    Instance a, b;
    QVERIFY(startTwo(a, b));
    // The version comes from the X-Velquor-Versao header of a poll; reading it after deleteLater
    // works because deletion waits for the event loop.
    const auto version = [this](const Instance& i) {
      QNetworkReply* r = net.get(QNetworkRequest(QUrl(i.base + QStringLiteral("SenhasPainel"))));
      QSignalSpy(r, &QNetworkReply::finished).wait(5000);
      r->deleteLater();
      return r->rawHeader("X-Velquor-Versao");
    };
    const QByteArray before = version(b);
    QVERIFY(!before.isEmpty());
    QCOMPARE(version(a), before);
    // A wait held on b with the current version must still be open 300 ms later, so it is waiting
    // for a change.
    QNetworkReply* wait = net.get(QNetworkRequest(QUrl(b.base + QStringLiteral("AguardarSenhas?versao=") + QString::fromLatin1(before))));
    QTest::qWait(300);
    QVERIFY(!wait->isFinished());
    // The answer to a call carries no Senhas, so texts gives an empty list.
    QCOMPARE(texts(request(net, a.base + QStringLiteral("lancarsenhapainel"), "{\"SenhaPainel\":\"W1\",\"CatalogoId\":0}")),
             QStringList());
    if (!wait->isFinished()) QSignalSpy(wait, &QNetworkReply::finished).wait(5000);
    QVERIFY(wait->isFinished());
    // The wait's answer carries the new version in its body; both instances must then report that
    // same version in their header.
    const QByteArray after = QByteArray::number(
        QJsonDocument::fromJson(wait->readAll()).object().value(QStringLiteral("Versao")).toInteger());
    QVERIFY(after != before);
    QCOMPARE(version(b), after);
    QCOMPARE(version(a), after);
    wait->deleteLater();
  }

  void idsStayUniqueAcrossInstances() {
    Instance a, b;
    QVERIFY(startTwo(a, b));
    QList<QNetworkReply*> calls;
    // All 20 calls are sent before any reply is read, so the two instances insert at the same
    // time; the history must then hold 20 distinct ids.
    for (int i = 0; i < 20; ++i) {
      QNetworkRequest req{QUrl((i % 2 ? b : a).base + QStringLiteral("lancarsenhapainel"))};
      req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
      calls << net.post(req, QStringLiteral("{\"SenhaPainel\":\"%1\",\"CatalogoId\":0}").arg(i).toUtf8());
    }
    for (QNetworkReply* reply : calls) {
      if (!reply->isFinished()) QVERIFY(QSignalSpy(reply, &QNetworkReply::finished).wait(6000));
      QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
      reply->deleteLater();
    }
    std::set<qint64> ids;
    for (const auto& t : request(net, a.base + QStringLiteral("HistoricoSenhasPainel/100")).body.value(u"Senhas").toArray())
      ids.insert(t.toObject().value(u"SenhaPainelId").toInteger());
    QCOMPARE(ids.size(), std::size_t(20));
  }

  // The password reaches PostgreSQL from its file or from PGPASSWORD, and
  // never shows in what the server prints, also when it is wrong.
  void thePasswordIsNeverPrinted_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("right");
    QTest::newRow("file") << "file" << true;
    QTest::newRow("PGPASSWORD") << "env" << true;
    QTest::newRow("wrong password in the file") << "file" << false;
  }
  void thePasswordIsNeverPrinted() {
    QFETCH(QString, source);
    QFETCH(bool, right);
    const QString db = pg.createDatabase();
    QTemporaryDir dir;
    const QByteArray password = right ? pg.password().toUtf8() : QByteArray("n40-e-esta");
    QStringList arguments{QStringLiteral("--database"), db};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // PGPASSWORD is removed and PGPASSFILE points at a file that does not exist, so only the
    // source the row chooses can supply the password.
    env.remove(QStringLiteral("PGPASSWORD"));
    env.insert(QStringLiteral("PGPASSFILE"), dir.filePath(QStringLiteral("none")));
    if (source == QStringLiteral("file")) {
      QFile f(dir.filePath(QStringLiteral("pw")));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(password + '\n');
      f.close();
      arguments << QStringLiteral("--database-password-file") << f.fileName();
    } else {
      env.insert(QStringLiteral("PGPASSWORD"), QString::fromUtf8(password));
    }
    Instance server;
    const bool started = server.start(arguments, env);
    // With the wrong password the start must fail and the output must say "cannot open database";
    // in every row the output must not contain the password used.
    QCOMPARE(started, right);
    if (started) {
      const Answer called = request(net, server.base + QStringLiteral("lancarsenhapainel"),
                                    "{\"SenhaPainel\":\"1\",\"CatalogoId\":0}");
      QCOMPARE(called.status, 200);
    }
    const QByteArray printed = server.stop();
    QVERIFY2(!printed.contains(password), printed.constData());
    if (!right) QVERIFY2(printed.contains("cannot open database"), printed.constData());
  }

 private:
  // Two instances on a database of their own.
  bool startTwo(Instance& a, Instance& b) {
    // An empty name means the database could not be created, and neither instance is started.
    const QString db = pg.createDatabase();
    if (db.isEmpty()) return false;
    const QStringList arguments{QStringLiteral("--database"), db, QStringLiteral("--database-password-file"),
                                pg.passwordFile()};
    return a.start(arguments) && b.start(arguments);
  }
  PostgresServer pg;
  QNetworkAccessManager net;
};

QTEST_GUILESS_MAIN(TestSeveralInstances)
#include "tst_several_instances.moc"
