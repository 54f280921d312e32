#include "app/modules/painel/presenter/painel_poll_state.h"
#include "support/app_harness.h"
#include "support/loop_watch.h"
#include "support/pulse_sink.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cstring>

using velquor::PainelPollState;

// The sound server comes and goes under a running panel: the whole app, on our
// ticket server, with its sound going to a private PulseAudio server that is
// missing, stalled or killed. The screen keeps drawing and polling, the outage
// is logged once, and the first new ticket after the server is back is heard.
namespace {

enum class Fault { Absent, Stalled, Killed };

// Counts what the player logs, from whatever thread it logs on.
std::atomic<int> g_soundWarnings{0};
std::atomic<int> g_soundRecoveries{0};
QtMessageHandler g_previousHandler = nullptr;

void countingHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (context.category && std::strcmp(context.category, "velquor.sound") == 0) {
    if (type == QtWarningMsg) ++g_soundWarnings;
    if (type == QtInfoMsg && text.contains(QLatin1String("answers again"))) ++g_soundRecoveries;
  }
  if (g_previousHandler) g_previousHandler(type, context, text);
}

QString current(PainelPollState* state) {
  const auto senhas = state->senhas();
  return senhas.isEmpty() ? QString() : senhas.first().toMap().value(QStringLiteral("texto")).toString();
}

bool mapped(const QByteArray& library) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

}  // namespace

Q_DECLARE_METATYPE(Fault)

class TestPainelSoundFaults : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    g_previousHandler = qInstallMessageHandler(countingHandler);
    // Polls every 200 ms, so an outage spans many polls in little time.
    qputenv("VELQUOR_POLL_PERIOD_MS", "200");
  }
  void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

  void recoversFromSoundServerFault_data() {
    QTest::addColumn<Fault>("fault");
    QTest::newRow("no sound server at start") << Fault::Absent;
    QTest::newRow("server accepts and never answers") << Fault::Stalled;
    QTest::newRow("server killed mid-chime") << Fault::Killed;
  }
  void recoversFromSoundServerFault() {
    QFETCH(Fault, fault);
    // The panel's sound server address in every row, whoever answers there.
    PulseSink pulse;
    qputenv("PULSE_SERVER", pulse.serverAddress().toLocal8Bit());
    QLocalServer stalled;
    QList<QLocalSocket*> held;  // accepted, never read from or written to
    const auto release = qScopeGuard([&] { qDeleteAll(held); });
    connect(&stalled, &QLocalServer::newConnection, &stalled, [&] {
      while (auto* s = stalled.nextPendingConnection()) held << s;
    });
    if (fault == Fault::Stalled) QVERIFY(stalled.listen(pulse.socketPath()));
    if (fault == Fault::Killed) QVERIFY2(pulse.start(), qPrintable(pulse.error()));

    AppHarness h;
    QVERIFY(h.startServer());
    h.seedServerAddress();
    h.seed({{"tipoApp", "painel"}, {"fullscreen", "false"}});
    g_soundWarnings = 0;
    g_soundRecoveries = 0;
    QVERIFY(h.startApp());
    QTRY_COMPARE(h.page(), QStringLiteral("painelPage"));
    auto* state = qobject_cast<PainelPollState*>(h.object(QStringLiteral("painelState")));
    QVERIFY(state);
    QSignalSpy sounds(state, &PainelPollState::anunciada);
    QSignalSpy polls(state, &PainelPollState::carregou);
    // Called once the spies listen, so its announcement is seen as it starts.
    const qint64 id41 = h.callTicket(QStringLiteral("41"));

    qint64 id42 = 0;
    {
      LoopWatch watch(20);
      QTRY_COMPARE_WITH_TIMEOUT(current(state), QStringLiteral("41"), 10000);
      if (fault == Fault::Killed) {
        QTRY_COMPARE_WITH_TIMEOUT(sounds.size(), 1, 5000);
        pulse.kill();  // the chime lasts 1.2 s: it is still playing
        sounds.clear();
      }
      // The outage: a new ticket shows at once and goes unheard, poll after poll.
      id42 = h.callTicket(QStringLiteral("42"));
      QTRY_COMPARE_WITH_TIMEOUT(current(state), QStringLiteral("42"), 5000);
      polls.clear();
      if (fault == Fault::Stalled) {
        // Given up after the start time-out and asked again at a later poll.
        QTRY_VERIFY_WITH_TIMEOUT(held.size() >= 2, 8000);
      }
      QTRY_VERIFY_WITH_TIMEOUT(polls.size() >= 5, 5000);
      QCOMPARE(sounds.size(), 0);
      QCOMPARE(state->ultimaSenhaId().value_or(0), fault == Fault::Killed ? id41 : 0);
      QVERIFY2(watch.longestGap() < 100, qPrintable(QStringLiteral("the loop stalled for %1 ms").arg(watch.longestGap())));
    }
    QCOMPARE(g_soundWarnings.load(), 1);  // once for the whole outage

    // The server is back at the same address (starting it blocks this test's
    // loop, so that span is not watched).
    if (fault == Fault::Stalled) {
      stalled.close();
      qDeleteAll(held);
      held.clear();
    }
    QVERIFY2(pulse.start(), qPrintable(pulse.error()));
    QVERIFY(pulse.startRecording());
    sounds.clear();
    {
      LoopWatch watch(20);
      QTRY_COMPARE_WITH_TIMEOUT(sounds.size(), 1, 5000);
      QCOMPARE(sounds.first().first().toLongLong(), id42);
      QTest::qWait(1500);  // the chime lasts about 1.2 s
      QVERIFY2(watch.longestGap() < 100, qPrintable(QStringLiteral("the loop stalled for %1 ms").arg(watch.longestGap())));
    }
    const auto heard = PulseSink::measure(pulse.stopRecording());
    qInfo("after recovery: peak %.3f, %.2f s audible", heard.maxAmplitude, heard.soundSeconds);
    QVERIFY(heard.maxAmplitude > 0.3);
    QVERIFY(heard.soundSeconds > 0.9);
    QCOMPARE(sounds.size(), 1);
    QCOMPARE(g_soundWarnings.load(), 1);
    QCOMPARE(g_soundRecoveries.load(), 1);
    // Played by our own player: no media framework in the process.
    QVERIFY(!mapped("libgst"));
    QVERIFY(!mapped("libQt6Multimedia"));
  }
};

QTEST_MAIN(TestPainelSoundFaults)
#include "tst_painel_sound_faults.moc"
