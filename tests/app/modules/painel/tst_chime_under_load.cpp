#include "app/modules/painel/presenter/painel_poll_state.h"
#include "support/app_harness.h"
#include "support/pulse_sink.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using velquor::PainelPollState;

namespace {

// sounds/sound1.mp3, the default chime: 1.23 s long, audible for 1.19 s of
// them as the null sink records it.
constexpr double chimeSeconds = 1.23;
constexpr double audibleSeconds = 1.19;

// One thread spinning per core, for as long as it lives.
class CpuHog {
 public:
  explicit CpuHog(int threads) {
    for (int i = 0; i < threads; ++i)
      threads_.emplace_back([this] {
        volatile unsigned long n = 0;
        while (!stop_.load(std::memory_order_relaxed)) n = n + 1;
      });
  }
  ~CpuHog() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace

// A panel on a machine with no CPU to spare still sounds every chime whole:
// twenty new current tickets in a row, twenty complete chimes in the recording.
class TestChimeUnderLoad : public QObject {
  Q_OBJECT

 private slots:
  void everyChimeIsHeardWhole() {
    PulseSink pulse;
    QVERIFY2(pulse.start(), qPrintable(pulse.error()));
    qputenv("VELQUOR_POLL_PERIOD_MS", "100");
    AppHarness h;
    QVERIFY(h.startServer());
    h.seedServerAddress();
    h.seed({{"tipoApp", "painel"}, {"fullscreen", "false"}});
    QVERIFY(h.startApp());
    QTRY_COMPARE(h.page(), QStringLiteral("painelPage"));
    auto* state = qobject_cast<PainelPollState*>(h.object(QStringLiteral("painelState")));
    QVERIFY(state);
    QSignalSpy sounds(state, &PainelPollState::anunciada);

    QVERIFY(pulse.startRecording());
    constexpr int kChimes = 20;
    {
      const CpuHog hog(std::max(2, QThread::idealThreadCount()));
      for (int i = 0; i < kChimes; ++i) {
        h.callTicket(QString::number(100 + i));
        QTRY_COMPARE_WITH_TIMEOUT(sounds.size(), i + 1, 10000);
        // Its end and some silence, so the recording tells the chimes apart.
        QTest::qWait(int(chimeSeconds * 1000) + 350);
      }
    }
    const auto heard = PulseSink::sounds(pulse.stopRecording(), 0.15);
    int whole = 0;
    for (const auto& s : heard) {
      qInfo("chime at %.2f s: %.3f s, peak %.3f", s.startSeconds, s.seconds, s.maxAmplitude);
      // A chime that starts late against its clock loses its head.
      if (s.seconds > audibleSeconds - 0.03 && s.maxAmplitude > 0.3) ++whole;
    }
    QCOMPARE(heard.size(), kChimes);
    QCOMPARE(whole, kChimes);
  }
};

QTEST_MAIN(TestChimeUnderLoad)
#include "tst_chime_under_load.moc"
