// The monitor in front of the ticket operations, on a clock the test moves:
// what it makes of each client, what it counts, what it forgets and what it logs.
#include "server/monitor.h"
#include "server/ticket_api.h"

#include <QRegularExpression>
#include <QTest>

using namespace velquor::server;

namespace {

QStringList logged;

void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtWarningMsg) logged << text;
}

HttpRequest get(const QString& peer, const QByteArray& path) {
  HttpRequest r;
  r.method = "GET";
  r.path = path.startsWith('/') ? path : QByteArray(kTicketPrefix) + path;
  r.peer = peer;
  return r;
}

HttpRequest post(const QString& peer, const QByteArray& op) {
  HttpRequest r = get(peer, op);
  r.method = "POST";
  return r;
}

// "name{labels} value" lines of a scrape, by name and labels.
QMap<QString, double> samples(const QByteArray& text) {
  QMap<QString, double> out;
  for (const QByteArray& line : text.split('\n')) {
    if (line.isEmpty() || line.startsWith('#')) continue;
    const qsizetype space = line.lastIndexOf(' ');
    out.insert(QString::fromUtf8(line.left(space)), line.mid(space + 1).toDouble());
  }
  return out;
}

QString requests(const char* operation, int status) {
  return QStringLiteral("velquor_requests_total{operation=\"%1\",status=\"%2\"}").arg(QLatin1String(operation)).arg(status);
}

}  // namespace

class TestMonitor : public QObject {
  Q_OBJECT

  qint64 now = 0;
  int handled = 0;
  std::unique_ptr<Monitor> make(const QString& allow = {}, Monitor::OpenTickets open = {}) {
    Monitor::Settings settings;
    settings.allow = *AccessList::parse(QStringLiteral("allow"), allow);
    return std::make_unique<Monitor>(
        [this](const HttpRequest& r) {
          ++handled;
          // The store failing on calls and withdrawals, a bad count in the history.
          if (r.path.endsWith("lancarsenhapainel")) return HttpResponse{500, "application/json", "{}"};
          if (r.path.endsWith("retirarsenhapainel")) return HttpResponse{503, "application/json", "{}"};
          if (r.path.contains("Historico")) return HttpResponse{400, "application/json", "{}"};
          if (Monitor::operationOf(r.path) == Monitor::Outra) return HttpResponse{404, "application/json", "{}"};
          return HttpResponse{200, "application/json", "{}"};
        },
        settings, std::move(open), [this] { return now; });
  }

 private slots:
  void init() {
    now = 0;
    handled = 0;
    logged.clear();
  }

  void kindsAndSilentPanels() {
    auto m = make(QStringLiteral("127.0.0.0/8"));
    m->handle(get(QStringLiteral("127.0.0.1"), "SenhasPainel"));
    m->handle(post(QStringLiteral("127.0.0.2"), "lancarsenhapainel"));
    m->handle(get(QStringLiteral("::ffff:127.0.0.3"), "HistoricoSenhasPainel/20"));
    m->handle(get(QStringLiteral("::ffff:127.0.0.3"), "SenhasPainel"));
    m->handle(get(QStringLiteral("127.0.0.4"), "ConfiguracoesSenhaPainel"));
    m->handle(get(QStringLiteral("127.0.0.5"), "/"));
    const auto prev = qInstallMessageHandler(keepWarnings);
    m->handle(get(QStringLiteral("10.0.0.9"), "SenhasPainel"));
    qInstallMessageHandler(prev);
    QCOMPARE(handled, 6);  // the refused request never reached the tickets

    now = 9'999;
    m->handle(get(QStringLiteral("::ffff:127.0.0.3"), "SenhasPainel"));
    now = 10'000;  // 127.0.0.1 last polled 10 s ago
    m->handle(get(QStringLiteral("127.0.0.4"), "ConfiguracoesSenhaPainel"));

    const auto rows = m->clients();
    QStringList seen;
    for (const StatusRow& r : rows)
      seen << QStringLiteral("%1 %2 %3").arg(r.address, r.kind, r.silent ? QStringLiteral("silencioso") : QStringLiteral("-"));
    const QStringList expected{
        QStringLiteral("127.0.0.1 painel silencioso"),  // silent ones first
        QStringLiteral("10.0.0.9 recusado -"),
        QStringLiteral("127.0.0.2 teclado -"),
        QStringLiteral("127.0.0.3 painel e teclado -"),  // a mapped peer is shown as IPv4
        QStringLiteral("127.0.0.4 só configuração -"),
        QStringLiteral("127.0.0.5 outro -"),
    };
    QCOMPARE(seen, expected);
    QCOMPARE(rows[0].secondsAgo, 10);
    QCOMPARE(rows[3].requests, 3u);

    // A panel that also reads the history is still silent when it stops polling.
    now = 25'000;
    m->handle(get(QStringLiteral("::ffff:127.0.0.3"), "HistoricoSenhasPainel/20"));
    for (const StatusRow& r : m->clients())
      if (r.address == QStringLiteral("127.0.0.3")) QVERIFY(r.silent);
  }

  // Answers the ticket operations give later (a wait, a change being
  // committed) are counted once sent, by the status they got. A change's time
  // is its latency; a wait's length is the wait's own.
  void heldAnswersAreCountedWhenSent_data() {
    QTest::addColumn<bool>("isPost");
    QTest::addColumn<QByteArray>("op");
    QTest::addColumn<int>("status");
    QTest::addColumn<double>("timed");
    QTest::addColumn<double>("databaseErrors");
    QTest::addColumn<QString>("kind");
    QTest::newRow("wait") << false << QByteArray("AguardarSenhas") << 200 << 0.0 << 0.0 << QStringLiteral("painel");
    QTest::newRow("call") << true << QByteArray("lancarsenhapainel") << 200 << 1.0 << 0.0 << QStringLiteral("teclado");
    QTest::newRow("withdrawal, database away") << true << QByteArray("retirarsenhapainel") << 503 << 1.0 << 1.0
                                               << QStringLiteral("teclado");
  }
  void heldAnswersAreCountedWhenSent() {
    QFETCH(bool, isPost);
    QFETCH(QByteArray, op);
    QFETCH(int, status);
    QFETCH(double, timed);
    QFETCH(double, databaseErrors);
    QFETCH(QString, kind);
    Responder held;
    Monitor m(
        [&held](const HttpRequest& r) {
          held = r.defer();
          return HttpResponse::later();
        },
        {}, {}, [this] { return now; });
    int sent = 0;
    HttpRequest r = isPost ? post(QStringLiteral("127.0.0.1"), op) : get(QStringLiteral("127.0.0.1"), op);
    r.defer = [&sent] { return Responder([&sent](const HttpResponse&) { return ++sent, true; }); };
    QVERIFY(m.handle(r).deferred);
    QVERIFY(held.pending());
    const QString answered = requests(op.constData(), status);
    QCOMPARE(samples(m.metricsText()).value(answered), 0.0);
    QVERIFY(held.send(HttpResponse(status, "application/json", "{}")));
    QCOMPARE(sent, 1);
    const auto s = samples(m.metricsText());
    QCOMPARE(s.value(answered), 1.0);
    QCOMPARE(s.value(QStringLiteral("velquor_request_duration_seconds_count")), timed);
    QCOMPARE(s.value(QStringLiteral("velquor_database_errors_total")), databaseErrors);
    QCOMPARE(m.clients().size(), std::size_t(1));
    QCOMPARE(m.clients().front().kind, kind);
  }

  void metricsCountWhatHappened() {
    qsizetype open = 7;
    auto m = make({}, [&open]() -> std::optional<qsizetype> { return open; });
    for (int i = 0; i < 3; ++i) m->handle(get(QStringLiteral("127.0.0.1"), "SenhasPainel"));
    m->handle(post(QStringLiteral("127.0.0.2"), "lancarsenhapainel"));
    m->handle(post(QStringLiteral("127.0.0.2"), "retirarsenhapainel"));
    m->handle(get(QStringLiteral("127.0.0.2"), "HistoricoSenhasPainel/20"));
    m->handle(get(QStringLiteral("127.0.0.2"), "HistoricoSenhasPainel/50"));
    m->handle(get(QStringLiteral("127.0.0.9"), "/wp-login.php"));
    m->handle(get(QStringLiteral("127.0.0.9"), "/datasnap/rest/TServerMethods/x<y>"));
    now = 61'000;  // the panel and the keypad were seen more than a minute ago
    m->handle(get(QStringLiteral("127.0.0.3"), "SenhasPainel"));

    const QByteArray text = m->metricsText();
    const auto s = samples(text);
    QCOMPARE(s.value(requests("SenhasPainel", 200)), 4.0);
    QCOMPARE(s.value(requests("lancarsenhapainel", 500)), 1.0);
    QCOMPARE(s.value(requests("retirarsenhapainel", 503)), 1.0);
    QCOMPARE(s.value(requests("HistoricoSenhasPainel", 400)), 2.0);
    QCOMPARE(s.value(requests("outra", 404)), 2.0);
    // Only the store's failures, not the client's mistakes nor unknown paths.
    QCOMPARE(s.value(QStringLiteral("velquor_database_errors_total")), 2.0);
    QCOMPARE(s.value(QStringLiteral("velquor_open_tickets")), 7.0);
    QCOMPARE(s.value(QStringLiteral("velquor_panels_seen")), 1.0);
    QCOMPARE(s.value(QStringLiteral("velquor_keypads_seen")), 0.0);

    // The histogram: cumulative buckets ending in the count of every request.
    const QRegularExpression bucket(QStringLiteral("^velquor_request_duration_seconds_bucket\\{le=\"([^\"]+)\"\\} (\\d+)$"));
    double previous = 0;
    int buckets = 0;
    for (const QByteArray& line : text.split('\n')) {
      const auto match = bucket.match(QString::fromUtf8(line));
      if (!match.hasMatch()) continue;
      ++buckets;
      QVERIFY(match.captured(2).toDouble() >= previous);
      previous = match.captured(2).toDouble();
    }
    QVERIFY(buckets > 5);
    QCOMPARE(s.value(QStringLiteral("velquor_request_duration_seconds_bucket{le=\"+Inf\"}")), 10.0);
    QCOMPARE(s.value(QStringLiteral("velquor_request_duration_seconds_count")), 10.0);

    // Every family has its HELP and TYPE; a failing store leaves the gauge out.
    for (const char* family : {"velquor_requests_total", "velquor_request_duration_seconds", "velquor_open_tickets",
                               "velquor_database_errors_total", "velquor_panels_seen", "velquor_keypads_seen"}) {
      QVERIFY2(text.contains(QByteArray("# HELP ") + family + ' '), family);
      QVERIFY2(text.contains(QByteArray("# TYPE ") + family + ' '), family);
    }
    auto failing = make({}, []() -> std::optional<qsizetype> { return std::nullopt; });
    QVERIFY(!samples(failing->metricsText()).contains(QStringLiteral("velquor_open_tickets")));
  }

  // A scan of the LAN cannot grow the table without end, and a day's silence
  // forgets a client.
  void theTableOfClientsIsBounded() {
    auto m = make();
    const int extra = 50;
    for (int i = 0; i < Monitor::kMaxClients + extra; ++i) {
      ++now;
      m->handle(get(QHostAddress(quint32(0x0a000000 + i)).toString(), "/"));
    }
    auto rows = m->clients();
    QCOMPARE(qsizetype(rows.size()), Monitor::kMaxClients);
    const auto has = [&rows](const QString& address) {
      return std::any_of(rows.begin(), rows.end(), [&](const StatusRow& r) { return r.address == address; });
    };
    QVERIFY(!has(QStringLiteral("10.0.0.0")));  // the ones seen longest ago went
    QVERIFY(has(QHostAddress(quint32(0x0a000000 + extra)).toString()));
    QVERIFY(has(QHostAddress(quint32(0x0a000000 + Monitor::kMaxClients + extra - 1)).toString()));

    now += Monitor::kForgetAfterMs - 1000;
    m->handle(get(QStringLiteral("127.0.0.1"), "SenhasPainel"));
    now += 2000;
    rows = m->clients();
    QCOMPARE(rows.size(), std::size_t(1));
    QCOMPARE(rows[0].address, QStringLiteral("127.0.0.1"));
  }

  // One line per refused address per minute, and a cap on lines a minute in
  // all; what was left out is counted in the next line.
  void refusalsLogAtAMeasuredPace() {
    auto m = make(QStringLiteral("192.168.0.0/24"));
    const auto prev = qInstallMessageHandler(keepWarnings);
    for (int i = 0; i < 5; ++i) {
      const HttpResponse res = m->handle(get(QStringLiteral("127.0.0.2"), "SenhasPainel"));
      QCOMPARE(res.status, 403);
      QVERIFY(res.body.contains("\"Mensagem\""));
    }
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged[0].contains(QStringLiteral("refused 127.0.0.2")), qPrintable(logged[0]));
    for (int i = 0; i < 100; ++i) m->handle(get(QStringLiteral("10.1.0.%1").arg(i), "SenhasPainel"));
    const qsizetype inTheFirstMinute = logged.size();
    now = 60'000;
    m->handle(get(QStringLiteral("127.0.0.2"), "SenhasPainel"));
    qInstallMessageHandler(prev);
    QCOMPARE(inTheFirstMinute, 20);
    QCOMPARE(logged.size(), 21);
    QVERIFY2(logged.last().contains(QStringLiteral("refused 127.0.0.2")), qPrintable(logged.last()));
    // 100 addresses, 19 of them logged before the cap.
    QVERIFY2(logged.last().contains(QStringLiteral("; 81 more refusals not logged")), qPrintable(logged.last()));
    QCOMPARE(handled, 0);
  }
};

QTEST_GUILESS_MAIN(TestMonitor)
#include "tst_monitor.moc"
