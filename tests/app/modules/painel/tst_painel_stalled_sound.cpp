#include "app/modules/painel/presenter/painel_poll_state.h"
#include "support/app_harness.h"
#include "support/loop_watch.h"
#include "support/pulse_sink.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

// A sound server that takes the connection and never answers, from the very
// start of the run: the first audio player of the process is made while it
// stalls. The panel must go on polling and showing tickets. Its own process,
// because the platform's audio device list connects once per process.
namespace {
bool announced(QObject* state) {
  auto* poll = qobject_cast<velquor::PainelPollState*>(state);
  return poll && poll->anunciou();
}
}  // namespace

class TestPainelStalledSound : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(dir.isValid());
    QVERIFY(stalled.listen(dir.filePath(QStringLiteral("native"))));
    connect(&stalled, &QLocalServer::newConnection, this, [this] {
      while (auto* s = stalled.nextPendingConnection()) held << s;  // never read nor written
    });
    qputenv("PULSE_SERVER", "unix:" + dir.filePath(QStringLiteral("native")).toLocal8Bit());
  }

  void panelKeepsGoingWhileTheSoundServerStalls() {
    AppHarness h;
    QVERIFY(h.startServer());
    h.seedServerAddress();
    h.seed({{"tipoApp", "painel"}, {"fullscreen", "false"}});
    h.callTicket(QStringLiteral("41"));
    QVERIFY(h.startApp());
    QTRY_COMPARE(h.page(), QStringLiteral("painelPage"));

    // The loop keeps turning (the blinking and the clock would stop with it).
    LoopWatch watch(100);

    auto* state = h.object(QStringLiteral("painelState"));
    QVERIFY(state);
    const auto first = [&] {
      const auto senhas = state->property("senhas").toList();
      return senhas.isEmpty() ? QString() : senhas.first().toMap().value(QStringLiteral("texto")).toString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(first(), QStringLiteral("41"), 10000);
    h.callTicket(QStringLiteral("42"));
    QTRY_COMPARE_WITH_TIMEOUT(first(), QStringLiteral("42"), 10000);
    h.callTicket(QStringLiteral("43"));
    QTRY_COMPARE_WITH_TIMEOUT(first(), QStringLiteral("43"), 10000);
    QVERIFY2(!held.isEmpty(), "the sound server was never asked");
    QVERIFY2(watch.longestGap() < 3000, qPrintable(QStringLiteral("the loop stalled for %1 ms").arg(watch.longestGap())));
    QVERIFY(!announced(state));

    // The sound server comes back: the current ticket is announced at a
    // later poll, and heard.
    PulseSink pulse;
    QVERIFY2(pulse.start(), qPrintable(pulse.error()));
    QVERIFY(pulse.startRecording());
    QSignalSpy sounds(state, SIGNAL(anunciada(qint64)));
    QTRY_COMPARE_WITH_TIMEOUT(sounds.size(), 1, 10000);
    QTest::qWait(2000);  // the chime lasts about 1.2 s
    const auto chime = PulseSink::measure(pulse.stopRecording());
    qInfo("after the stall: peak %.3f, %.2f s audible", chime.maxAmplitude, chime.soundSeconds);
    QVERIFY(chime.maxAmplitude > 0.3);
    QCOMPARE(first(), QStringLiteral("43"));
  }

 private:
  QTemporaryDir dir;
  QLocalServer stalled;
  QList<QLocalSocket*> held;
};

QTEST_MAIN(TestPainelStalledSound)
#include "tst_painel_stalled_sound.moc"
