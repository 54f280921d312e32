// Who may call, and the monitor's pages, against the real server: clients come
// from 127.0.0.1 and from other loopback addresses (a socket bound to 127.0.0.2
// before it connects), and the status page is read by headless Chromium.
#include "support/server_process.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Status, Content-Type value and body of one reply. All three stay zero or empty when the socket
// cannot bind or connect, or when no header end arrives, so the caller's comparisons fail.
struct Answer {
  int status = 0;
  QByteArray contentType;
  QByteArray body;
};

// One request on its own connection, from the given local address.
Answer request(quint16 port, const QString& from, const QByteArray& method, const QByteArray& path,
               const QByteArray& body = {}) {
  QTcpSocket s;
  if (!s.bind(QHostAddress(from))) return {};
  s.connectToHost(QHostAddress::LocalHost, port);
  if (!s.waitForConnected(5000)) return {};
  // "Connection: close" makes the server end the connection after its answer. The read loop takes
  // that close as the end of the reply.
  QByteArray out = method + ' ' + path + " HTTP/1.1\r\nHost: test\r\nConnection: close\r\n";
  // Content-Type and Content-Length are sent only with a body, so a GET carries neither.
  if (!body.isEmpty())
    out += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
  s.write(out + "\r\n" + body);
  // Data is gathered until the server closes or 5 s pass without more. The extra readAll keeps
  // whatever arrived together with the close.
  QByteArray in;
  while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(5000)) in += s.readAll();
  in += s.readAll();
  Answer a;
  const qsizetype end = in.indexOf("\r\n\r\n");
  if (end < 0) return a;
  const QList<QByteArray> lines = in.left(end).split('\n');
  // The status line "HTTP/1.1 200 OK" splits on spaces into "200" at index 1. A missing field
  // becomes 0.
  a.status = lines.first().split(' ').value(1).toInt();
  // Header names are matched case-insensitively. mid(13) skips "content-type:", and trimmed()
  // drops the space and the \r left over from splitting on \n.
  for (const QByteArray& line : lines)
    if (line.toLower().startsWith("content-type:")) a.contentType = line.mid(13).trimmed();
  // The body is everything after the blank line, with no length or chunk handling; it relies on
  // the close.
  a.body = in.mid(end + 4);
  return a;
}

const QByteArray kOps = "/datasnap/rest/TServerMethods/";

// PATH is searched for the headless shell, then for full Chromium, then a fixed install path is
// tried. The result is empty when none is found.
QString chromium() {
  for (const QString& name : {QStringLiteral("chromium-headless-shell"), QStringLiteral("chromium")}) {
    const QString path = QStandardPaths::findExecutable(name);
    if (!path.isEmpty()) return path;
  }
  const QString shell = QStringLiteral("/usr/lib/chromium/headless_shell");
  return QFileInfo::exists(shell) ? shell : QString();
}

QByteArray runChromium(const QStringList& arguments) {
  QProcess p;
  p.start(chromium(), QStringList{QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                  QStringLiteral("--hide-scrollbars")} + arguments);
  // After 60 s the browser is killed and an empty result returned, so a hung Chromium fails the
  // checks instead of stalling the test.
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return {};
  }
  return p.readAllStandardOutput();
}

// Removes every tag, so "<b>painel</b>" becomes "painel". Entities stay as written.
QString textOf(QString html) { return html.remove(QRegularExpression(QStringLiteral("<[^>]*>"))).trimmed(); }

struct Rows {
  QMap<QString, QString> kinds;  // address -> kind
  QStringList marked;            // addresses with the red mark
  bool wellFormed = true;        // five cells in every row
};

// The clients' table as the browser built it.
Rows tableOf(const QString& dom) {
  Rows rows;
  // Only the text between the first <tbody> and the next </tbody> is read.
  const QString body = dom.section(QStringLiteral("<tbody>"), 1).section(QStringLiteral("</tbody>"), 0, 0);
  // The lazy match with DotMatchesEverything stops each row at its nearest </tr>, even across line
  // breaks.
  auto tr = QRegularExpression(QStringLiteral("<tr[^>]*>(.*?)</tr>"), QRegularExpression::DotMatchesEverythingOption)
                .globalMatch(body);
  while (tr.hasNext()) {
    const QString row = tr.next().captured(1);
    QStringList cells;
    auto td = QRegularExpression(QStringLiteral("<td[^>]*>(.*?)</td>"), QRegularExpression::DotMatchesEverythingOption)
                  .globalMatch(row);
    while (td.hasNext()) cells << textOf(td.next().captured(1));
    // A row without exactly five cells flags the table and is left out of kinds and marked.
    if (cells.size() != 5) {
      rows.wellFormed = false;
      continue;
    }
    rows.kinds.insert(cells[0], cells[1]);
    // A row counts as marked only when its markup has the "marca silencioso" class and its fifth
    // cell reads "silencioso".
    if (row.contains(QStringLiteral("marca silencioso")) && cells[4] == QStringLiteral("silencioso")) rows.marked << cells[0];
  }
  return rows;
}

}  // namespace

class TestMonitorServer : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  QProcess server;
  quint16 port = 0;

  // Each start gets a fresh database, t1.sqlite, t2.sqlite and so on, so data rows never see each
  // other's tickets. port stays 0 when the server fails to start.
  void start(const QStringList& extra) {
    port = startServerProcess(server, QStringLiteral(VELQUOR_SERVER_BIN),
                              QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--database"),
                                          dir.filePath(QStringLiteral("t%1.sqlite").arg(++databases))} +
                                  extra);
  }
  // Everything the server wrote to its log, once it has stopped.
  QString stop() {
    server.terminate();
    server.waitForFinished(5000);
    return QString::fromUtf8(server.readAllStandardError());
  }
  int databases = 0;

 private slots:
  // Stops a server left running by a failed check, so the next test's start finds the process
  // idle.
  void cleanup() {
    if (server.state() != QProcess::NotRunning) stop();
  }

  void allowList_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("oneAllowed");
    QTest::addColumn<bool>("twoAllowed");
    QTest::newRow("no list: everyone, as before") << QStringList{} << true << true;
    QTest::newRow("127.0.0.1 only") << QStringList{QStringLiteral("--allow"), QStringLiteral("127.0.0.1")} << true << false;
    QTest::newRow("a range holding 127.0.0.2 only")
        << QStringList{QStringLiteral("--allow"), QStringLiteral("10.0.0.0/8, 127.0.0.2/31")} << false << true;
  }
  void allowList() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, oneAllowed);
    QFETCH(bool, twoAllowed);
    start(arguments);
    QVERIFY(port);
    for (const auto& [from, allowed] : {std::pair{QStringLiteral("127.0.0.1"), oneAllowed},
                                        std::pair{QStringLiteral("127.0.0.2"), twoAllowed}}) {
      // Three calls per address, yet the log check below expects only one refusal line per refused
      // address.
      for (int i = 0; i < 3; ++i) {
        const Answer a = request(port, from, "POST", kOps + "lancarsenhapainel",
                                 "{\"SenhaPainel\":\"" + from.toLatin1() + "\",\"CatalogoId\":0}");
        QCOMPARE(a.status, allowed ? 200 : 403);
        const QJsonObject m = QJsonDocument::fromJson(a.body).object();
        // A stored call answers CodigoRetorno 1 and a refused one 0. Both carry a non-empty
        // Mensagem.
        QCOMPARE(m.value(QStringLiteral("CodigoRetorno")).toInt(), allowed ? 1 : 0);
        QVERIFY(!m.value(QStringLiteral("Mensagem")).toString().isEmpty());
      }
    }
    // A refused call stored nothing: the list holds the allowed callers' tickets only.
    const QString reader = oneAllowed ? QStringLiteral("127.0.0.1") : QStringLiteral("127.0.0.2");
    // The reader has to be an allowed address; otherwise the list would be a 403 body with no
    // tickets in it.
    const QByteArray list = request(port, reader, "GET", kOps + "SenhasPainel").body;
    QCOMPARE(list.count("\"SenhaPainel\":\"127.0.0.1\""), oneAllowed ? 3 : 0);
    QCOMPARE(list.count("\"SenhaPainel\":\"127.0.0.2\""), twoAllowed ? 3 : 0);

    const QString log = stop();
    QCOMPARE(int(log.count(QStringLiteral("refused 127.0.0.1"))), oneAllowed ? 0 : 1);
    QCOMPARE(int(log.count(QStringLiteral("refused 127.0.0.2"))), twoAllowed ? 0 : 1);
  }

  void warnsWhenOpenToTheNetwork_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("warned");
    // The warning is expected only for all interfaces with no allow list. Either a list or a
    // loopback address keeps it out.
    QTest::newRow("all interfaces, no list") << QStringList{QStringLiteral("--address"), QStringLiteral("0.0.0.0")} << true;
    QTest::newRow("all interfaces, a list")
        << QStringList{QStringLiteral("--address"), QStringLiteral("0.0.0.0"), QStringLiteral("--allow"),
                       QStringLiteral("127.0.0.0/8")}
        << false;
    QTest::newRow("loopback, no list") << QStringList{QStringLiteral("--address"), QStringLiteral("127.0.0.1")} << false;
  }
  void warnsWhenOpenToTheNetwork() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, warned);
    start(arguments);
    QVERIFY(port);
    QCOMPARE(request(port, QStringLiteral("127.0.0.1"), "GET", kOps + "SenhasPainel").status, 200);
    const QString log = stop();
    QCOMPARE(int(log.count(QStringLiteral("with no allow list"))), warned ? 1 : 0);
  }

  void monitorHasItsOwnList() {
    start({QStringLiteral("--allow"), QStringLiteral("127.0.0.2"), QStringLiteral("--monitor-allow"),
           QStringLiteral("127.0.0.1")});
    QVERIFY(port);
    QCOMPARE(request(port, QStringLiteral("127.0.0.2"), "GET", kOps + "SenhasPainel").status, 200);
    QCOMPARE(request(port, QStringLiteral("127.0.0.1"), "GET", kOps + "SenhasPainel").status, 403);
    const Answer metrics = request(port, QStringLiteral("127.0.0.1"), "GET", "/metrics");
    QCOMPARE(metrics.status, 200);
    QCOMPARE(metrics.contentType, QByteArray("text/plain; version=0.0.4; charset=utf-8"));
    QVERIFY(metrics.body.contains("velquor_requests_total{operation=\"SenhasPainel\",status=\"200\"} 1\n"));
    QVERIFY(metrics.body.contains("velquor_requests_total{operation=\"SenhasPainel\",status=\"403\"} 1\n"));
    // No ticket was stored, so the gauge reads 0.
    QVERIFY(metrics.body.contains("velquor_open_tickets 0\n"));
    for (const QByteArray& path : {QByteArray("/metrics"), QByteArray("/status")}) {
      const Answer refused = request(port, QStringLiteral("127.0.0.2"), "GET", path);
      QCOMPARE(refused.status, 403);
      QVERIFY(QJsonDocument::fromJson(refused.body).object().contains(QStringLiteral("Mensagem")));
    }
    const QString log = stop();
    // Each refusal line names the list that refused it.
    QCOMPARE(int(log.count(QStringLiteral("refused 127.0.0.2 (not in monitor-allow)"))), 1);
    QCOMPARE(int(log.count(QStringLiteral("refused 127.0.0.1 (not in allow)"))), 1);
  }

  // Five clients of five kinds; the panel at 127.0.0.1 goes silent while the
  // others keep calling. Chromium reads the page as an operator's browser would.
  void statusPageInChromium() {
    // A missing browser fails the test rather than skipping it.
    if (chromium().isEmpty()) QFAIL("no headless Chromium: run scripts/setup (chromium-headless-shell)");
    start({QStringLiteral("--monitor-silence"), QStringLiteral("1")});
    QVERIFY(port);
    const QString one = QStringLiteral("127.0.0.1"), two = QStringLiteral("127.0.0.2"),
                  three = QStringLiteral("127.0.0.3"), four = QStringLiteral("127.0.0.4"),
                  five = QStringLiteral("127.0.0.5");
    QCOMPARE(request(port, one, "GET", kOps + "SenhasPainel").status, 200);
    QCOMPARE(request(port, two, "POST", kOps + "lancarsenhapainel", "{\"SenhaPainel\":\"42\",\"CatalogoId\":0}").status, 200);
    QCOMPARE(request(port, two, "GET", kOps + "HistoricoSenhasPainel/20").status, 200);
    QCOMPARE(request(port, four, "GET", kOps + "ConfiguracoesSenhaPainel").status, 200);
    QCOMPARE(request(port, five, "POST", kOps + "retirarsenhapainel", "{\"SenhaPainelId\":1}").status, 200);

    // No sleeping for the threshold: keep the other panels polling until the
    // first one is reported silent.
    Answer page;
    // After 15 s the loop gives up. The last page, without a silent mark, then fails the table
    // checks.
    QDeadlineTimer deadline(15000);
    do {
      QCOMPARE(request(port, three, "GET", kOps + "SenhasPainel").status, 200);
      QCOMPARE(request(port, five, "GET", kOps + "SenhasPainel").status, 200);
      page = request(port, one, "GET", "/status");
      QCOMPARE(page.status, 200);
      // The loop stops at the first page showing the silent class.
      if (page.body.contains("class=\"silencioso\"")) break;
      QTest::qWait(100);
    } while (!deadline.hasExpired());
    QCOMPARE(page.contentType, QByteArray("text/html; charset=utf-8"));

    // Writing the captured body to a file lets Chromium render exactly what the test holds.
    const QString file = dir.filePath(QStringLiteral("status.html"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(page.body);
    f.close();
    const QString url = QUrl::fromLocalFile(file).toString();
    // --dump-dom prints the document after the browser has parsed it.
    const QString dom = QString::fromUtf8(runChromium({QStringLiteral("--dump-dom"), url}));
    QVERIFY2(dom.contains(QStringLiteral("<tbody>")), qPrintable(dom.left(500)));

    // No script of any kind.
    for (const QString& html : {QString::fromUtf8(page.body), dom}) {
      QVERIFY(!html.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
      QVERIFY(!html.contains(QRegularExpression(QStringLiteral("<[^>]*\\son[a-z]+\\s*="),
                                                QRegularExpression::CaseInsensitiveOption)));
      QVERIFY(!html.contains(QStringLiteral("javascript:"), Qt::CaseInsensitive));
    }

    const QMap<QString, QString> kinds{{one, QStringLiteral("painel")},
                                       {two, QStringLiteral("teclado")},
                                       {three, QStringLiteral("painel")},
                                       {four, QStringLiteral("só configuração")},
                                       {five, QStringLiteral("painel e teclado")}};
    const Rows rows = tableOf(dom);
    QVERIFY(rows.wellFormed);
    QCOMPARE(rows.kinds, kinds);
    QCOMPARE(rows.marked, QStringList{one});  // the red mark, on the silent panel only

    // The same page straight from the server: Chromium takes its type and
    // encoding from the answer. The others may have gone silent meanwhile.
    const Rows live = tableOf(QString::fromUtf8(runChromium({QStringLiteral("--dump-dom"),
                                                             QStringLiteral("http://127.0.0.1:%1/status").arg(port)})));
    QVERIFY(live.wellFormed);
    QCOMPARE(live.kinds, kinds);
    QVERIFY(live.marked.contains(one));

    // Pictures for the README; an operator reads them at both sizes.
    QString shots = qEnvironmentVariable("VELQUOR_SCREENSHOT_DIR");
    if (shots.isEmpty()) shots = dir.path();
    QDir().mkpath(shots);
    for (const QSize size : {QSize(1920, 1080), QSize(1024, 600)}) {
      const QString png = QDir(shots).filePath(QStringLiteral("status-%1x%2.png").arg(size.width()).arg(size.height()));
      // Removing an old image keeps a failed screenshot from passing on last run's file. A missing
      // file loads as a null image whose size fails the comparison.
      QFile::remove(png);
      runChromium({QStringLiteral("--screenshot=%1").arg(png),
                   QStringLiteral("--window-size=%1,%2").arg(size.width()).arg(size.height()), url});
      const QImage shot(png);
      QCOMPARE(shot.size(), size);
      // The silent panel is shown in red (its mark and the count of silent panels).
      int red = 0;
      // Every second pixel in each direction is sampled, a quarter of the image. Strong red means
      // red above 170 with green and blue below 70, and more than 20 such samples are required.
      for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) {
          const QColor c = shot.pixelColor(x, y);
          red += c.red() > 170 && c.green() < 70 && c.blue() < 70;
        }
      QVERIFY2(red > 20, qPrintable(png));
    }
  }
};

QTEST_GUILESS_MAIN(TestMonitorServer)
#include "tst_monitor_server.moc"
