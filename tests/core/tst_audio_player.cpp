#include "app/core/audio_player.h"
#include "app/core/mp3_decoder.h"
#include "app/core/pulse_output.h"
#include "support/loop_watch.h"
#include "support/pulse_sink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>

using namespace velquor;

namespace {

QByteArray resource(const QString& name) {
  QFile f(QStringLiteral(":/assets/") + name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

double peakOf(const Pcm& pcm) {
  const auto* s = reinterpret_cast<const qint16*>(pcm.samples.constData());
  int peak = 0;
  for (qsizetype i = 0; i < pcm.samples.size() / 2; ++i) peak = std::max(peak, std::abs(int(s[i])));
  return peak / 32768.0;
}

// What the speech synthesizer hands over: 22050 Hz mono.
Pcm tone(double seconds, double hz = 660) {
  Pcm pcm{22050, 1, {}};
  const int n = int(seconds * pcm.sampleRate);
  pcm.samples.resize(n * 2);
  auto* s = reinterpret_cast<qint16*>(pcm.samples.data());
  for (int i = 0; i < n; ++i) s[i] = qint16(16000 * std::sin(2 * M_PI * hz * i / pcm.sampleRate));
  return pcm;
}

// A task's result once it has one, and how long after the start it came.
template <typename T>
class Outcome {
 public:
  explicit Outcome(QCoro::Task<T>&& task) : state_(std::make_shared<State>()) {
    state_->clock.start();
    run(std::move(task), state_);
  }
  bool done() const { return state_->value.has_value(); }
  T value() const { return state_->value.value(); }
  double ms() const { return state_->nsecs / 1e6; }

 private:
  struct State {
    QElapsedTimer clock;
    std::optional<T> value;
    qint64 nsecs = 0;
  };
  static QCoro::Task<void> run(QCoro::Task<T> task, std::shared_ptr<State> into) {
    const T value = co_await std::move(task);
    into->nsecs = into->clock.nsecsElapsed();
    into->value = value;
  }
  std::shared_ptr<State> state_;
};

}  // namespace

// The chime player: the assets decoded from memory, then played into a private
// PulseAudio null sink and recorded from its monitor.
class TestAudioPlayer : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(pulse.start(), qPrintable(pulse.error())); }

  void decodesEveryChime_data() {
    QTest::addColumn<QString>("asset");
    for (int n = 1; n <= 4; ++n) QTest::newRow(qPrintable(QString::number(n))) << QStringLiteral("sounds/sound%1.mp3").arg(n);
  }
  void decodesEveryChime() {
    QFETCH(QString, asset);
    const auto pcm = decodeMp3(resource(asset));
    QVERIFY2(pcm, pcm ? "" : qPrintable(pcm.error()));
    QCOMPARE(pcm->sampleRate, 44100);
    QCOMPARE(pcm->channels, 1);
    QVERIFY2(pcm->seconds() > 1.0 && pcm->seconds() < 1.5, qPrintable(QString::number(pcm->seconds())));
    QVERIFY(peakOf(*pcm) > 0.5);
  }

  // Anything that is not MPEG audio is refused with a reason; a file cut short
  // plays what it holds.
  void badInputIsAnError_data() {
    QTest::addColumn<QByteArray>("bytes");
    QRandomGenerator random(7);
    QByteArray noise(20000, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("not a sound at all\n");
    QTest::newRow("noise") << noise;
    QTest::newRow("picture") << resource(QStringLiteral("images/logozelvards.png"));
    QTest::newRow("header only") << resource(QStringLiteral("sounds/sound1.mp3")).left(4);
  }
  void badInputIsAnError() {
    QFETCH(QByteArray, bytes);
    const auto pcm = decodeMp3(bytes);
    QVERIFY(!pcm);
    QVERIFY(!pcm.error().isEmpty());
  }
  void truncatedFilePlaysWhatItHolds() {
    const QByteArray whole = resource(QStringLiteral("sounds/sound1.mp3"));
    const auto full = decodeMp3(whole);
    const auto half = decodeMp3(whole.left(whole.size() / 2));
    QVERIFY(full && half);
    QVERIFY(half->frames() > full->frames() / 4 && half->frames() < full->frames());
  }

  // Samples the server cannot take complete as false at once, before any
  // connection, with the loop turning.
  void unplayableSoundIsRefused_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QByteArray>("samples");
    QTest::newRow("empty") << 22050 << 1 << QByteArray();
    QTest::newRow("no rate") << 0 << 1 << QByteArray(400, 'x');
    QTest::newRow("no channels") << 22050 << 0 << QByteArray(400, 'x');
    QTest::newRow("too many channels") << 22050 << 64 << QByteArray(256, 'x');
    QTest::newRow("half a frame") << 22050 << 2 << QByteArray(402, 'x');
  }
  void unplayableSoundIsRefused() {
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(QByteArray, samples);
    AudioPlayer player;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Sound: nothing playable")));
    Outcome<bool> played(player.play(Pcm{rate, channels, samples}));
    QTRY_VERIFY(played.done());
    QVERIFY(!played.value());
  }

  // The chime, then what follows it, one after the other: the recording holds
  // both whole, one after the other, neither cut nor mixed.
  void queuedSoundFollowsTheChime() {
    AudioPlayer player;
    player.setAsset(QStringLiteral("sounds/sound1.mp3"));
    QVERIFY(player.chime());
    QVERIFY(pulse.startRecording());
    LoopWatch watch(20);
    Outcome<bool> chime(player.resume());
    Outcome<bool> speech(player.play(tone(0.6)));
    QTRY_VERIFY_WITH_TIMEOUT(chime.done(), 20000);
    QVERIFY(chime.value());
    QTRY_VERIFY_WITH_TIMEOUT(speech.done(), 4000);
    QVERIFY(speech.value());
    qInfo("resume() to started: %.1f ms (new connection); play() to started: %.1f ms", chime.ms(), speech.ms());
    QTest::qWait(1000);
    const auto sounds = PulseSink::sounds(pulse.stopRecording(), 0.3);
    for (const auto& s : sounds) qInfo("sound at %.2f s: %.2f s, peak %.3f", s.startSeconds, s.seconds, s.maxAmplitude);
    const double chimeSeconds = player.chime()->seconds();
    // One run: the tone starts as the chime ends (a gap of a few ms at most).
    QCOMPARE(sounds.size(), 1);
    QVERIFY2(sounds.first().seconds > chimeSeconds + 0.5, qPrintable(QString::number(sounds.first().seconds)));
    QVERIFY(sounds.first().maxAmplitude > 0.5);
    QVERIFY2(watch.longestGap() < 100, qPrintable(QString::number(watch.longestGap())));
  }

  // A new chime starts at once and cuts the one playing; what was queued
  // behind it is dropped, and its caller hears so.
  void newChimeDropsWhatWaits() {
    AudioPlayer player;
    player.setAsset(QStringLiteral("sounds/sound2.mp3"));
    QVERIFY(pulse.startRecording());
    Outcome<bool> first(player.resume());
    Outcome<bool> speech(player.play(tone(0.8)));
    QTRY_VERIFY_WITH_TIMEOUT(first.done(), 20000);
    QVERIFY(first.value());
    Outcome<bool> second(player.resume());
    QTRY_VERIFY_WITH_TIMEOUT(second.done() && speech.done(), 20000);
    qInfo("resume() to started: %.1f ms (open connection)", second.ms());
    QVERIFY(second.value());
    QVERIFY(!speech.value());
    QTest::qWait(2000);
    const auto sounds = PulseSink::sounds(pulse.stopRecording(), 0.3);
    QCOMPARE(sounds.size(), 1);
    // The second chime whole, the first cut, no tone.
    QVERIFY2(sounds.first().seconds < 2 * player.chime()->seconds() && sounds.first().seconds > player.chime()->seconds() - 0.1,
             qPrintable(QString::number(sounds.first().seconds)));
  }

  // A player closed mid-sound lets every caller go with false, at once.
  void closingThePlayerSettlesEveryCaller() {
    auto player = std::make_unique<AudioPlayer>();
    player->setAsset(QStringLiteral("sounds/sound1.mp3"));
    Outcome<bool> chime(player->resume());
    Outcome<bool> first(player->play(tone(0.5)));
    Outcome<bool> second(player->play(tone(0.5, 440)));
    QTRY_VERIFY_WITH_TIMEOUT(chime.done(), 20000);
    player.reset();
    QTRY_VERIFY(first.done() && second.done());
    QVERIFY(!first.value());
    QVERIFY(!second.value());
  }

  // A sound handed over, or the player closed, at any moment of the sound
  // thread's turn reaches it: one that waits for nothing must still wake. The
  // outputs open and close on a helper thread, so a lost wake-up shows as a
  // failure here instead of a test that never ends.
  void everyHandOverWakesTheSoundThread() {
    auto done = std::make_shared<std::atomic<int>>(0);
    std::thread churn([done] {
      const auto sound = std::make_shared<const Pcm>(Pcm{22050, 1, QByteArray(4410, '\0')});
      for (int i = 0; i < 20000; ++i) {
        PulseOutput output;
        if (i % 2) output.enqueue(sound);
        done->fetch_add(1);
      }
    });
    const bool finished = QTest::qWaitFor([&] { return done->load() == 20000; }, 30000);
    if (!finished) {
      churn.detach();  // stuck in a join: the process cannot wait for it
      QFAIL(qPrintable(QStringLiteral("the sound thread missed a wake-up after %1 outputs").arg(done->load())));
    }
    churn.join();
  }

 private:
  PulseSink pulse;
};

QTEST_MAIN(TestAudioPlayer)
#include "tst_audio_player.moc"
