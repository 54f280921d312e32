// An operator silences one area's lines with QT_LOGGING_RULES, without a rebuild,
// and keeps the others.
#include "support/server_process.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestLogging : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs a QT_LOGGING_RULES value with whether the call line should reach stderr.
  // Turning off a different category must leave the line in place, while "velquor.*=false" must
  // silence it along with every other category under that prefix.
  void categoriesFollowTheRules_data() {
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("callLogged");
    QTest::newRow("no rules") << QString() << true;
    QTest::newRow("server info off") << QStringLiteral("velquor.server.info=false") << false;
    QTest::newRow("another area off") << QStringLiteral("velquor.painel.info=false") << true;
    QTest::newRow("all of ours off") << QStringLiteral("velquor.*=false") << false;
  }
  void categoriesFollowTheRules() {
    QFETCH(QString, rules);
    QFETCH(bool, callLogged);
    QTemporaryDir dir;
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Dropping any inherited value keeps the runner's own environment out of the test. An empty
    // rules string then means the server starts with no rules at all.
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    if (!rules.isEmpty()) env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    server.setProcessEnvironment(env);
    // Port 0 lets the server pick a free port. A zero result means the server did not start, and
    // the next check fails on it.
    const quint16 port = startServerProcess(server, QStringLiteral(VELQUOR_SERVER_BIN),
                                            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--database"),
                                             dir.filePath(QStringLiteral("t.sqlite"))});
    QVERIFY(port);

    QNetworkAccessManager net;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/datasnap/rest/TServerMethods/lancarsenhapainel")
                                     .arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // Ticket "L7" and catalog 0 are the values the expected log line carries.
    QNetworkReply* reply = net.post(request, QByteArray(R"({"SenhaPainel":"L7","CatalogoId":0})"));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();

    // The call is stored before it is answered, so its line, if any, is written by now.
    server.terminate();
    // stderr is read only after the process has exited, so all of its output is there.
    QVERIFY(server.waitForFinished(5000));
    const QString err = QString::fromUtf8(server.readAllStandardError());
    // The line reads as it always has: no category in front of it.
    const bool logged = err.split(u'\n').filter(QRegularExpression(QStringLiteral("^server: called L7 catalog 0 as id \\d+$"))).size() == 1;
    QVERIFY2(logged == callLogged, qPrintable(err));
  }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
