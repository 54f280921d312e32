#include "app/core/speech_synth.h"

#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <cmath>

using namespace velquor;

namespace {

QStringList g_warnings;
QtMessageHandler g_previous = nullptr;
void collect(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
  if (type == QtWarningMsg && qstrcmp(context.category, "velquor.sound") == 0) g_warnings << msg;
  if (g_previous) g_previous(type, context, msg);
}

Pcm spoken(SpeechSynth& synth, const QString& text) {
  QFuture<Pcm> future = synth.speak(text);
  future.waitForFinished();
  return future.result();
}

struct Level {
  int peak = 0;
  double rms = 0;
};

Level level(const Pcm& pcm) {
  Level l;
  const auto* s = reinterpret_cast<const uchar*>(pcm.samples.constData());
  const qint64 n = pcm.samples.size() / 2;
  double sum = 0;
  for (qint64 i = 0; i < n; ++i) {
    const int v = qFromLittleEndian<qint16>(s + 2 * i);
    l.peak = qMax(l.peak, qAbs(v));
    sum += double(v) * v;
  }
  l.rms = n > 0 ? std::sqrt(sum / n) : 0;
  return l;
}

}  // namespace

// The real espeak-ng with the installed pt-br voice, and an empty folder in
// place of its data.
class TestSpeechSynth : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    g_warnings.clear();
    g_previous = qInstallMessageHandler(collect);
  }
  void cleanup() { qInstallMessageHandler(g_previous); }

  // Without voice data: silence and one warning per synthesizer, however many
  // calls; the real data still speaks afterwards. First of all: espeak-ng
  // loads its data once per process, and this must meet it unloaded.
  void missingVoiceDataGivesSilenceAndOneWarning() {
    QTemporaryDir dir;
    for (const QString& folder : {dir.path(), dir.filePath(QStringLiteral("nada"))}) {
      g_warnings.clear();
      SpeechSynth synth(folder);
      QVERIFY(spoken(synth, QStringLiteral("42")).isEmpty());
      QVERIFY(spoken(synth, QStringLiteral("43")).isEmpty());
      QCOMPARE(g_warnings.size(), 1);
      QVERIFY2(g_warnings.first().contains(folder), qPrintable(g_warnings.first()));
    }

    g_warnings.clear();
    SpeechSynth working;
    QVERIFY(spoken(working, QStringLiteral("42")).seconds() > 0.6);
    QVERIFY(g_warnings.isEmpty());
  }

  void ticketsAreSpokenAudibly_data() {
    QTest::addColumn<QString>("ticket");
    QTest::newRow("number") << "42";
    QTest::newRow("letter and digits") << "A015";
    QTest::newRow("name") << "Maria Souza";
  }

  void ticketsAreSpokenAudibly() {
    QFETCH(QString, ticket);
    SpeechSynth synth;
    const Pcm pcm = spoken(synth, ticket);
    const Level l = level(pcm);
    qInfo("%s: %.2f s at %d Hz, peak %d, rms %.0f", qPrintable(ticket), pcm.seconds(), pcm.sampleRate, l.peak, l.rms);
    QCOMPARE(pcm.channels, 1);
    QCOMPARE(pcm.sampleRate, 22050);
    QVERIFY2(pcm.seconds() > 0.6, qPrintable(QString::number(pcm.seconds())));
    QVERIFY2(l.peak > 8000, qPrintable(QString::number(l.peak)));  // above -12 dBFS
    QVERIFY2(l.rms > 1000, qPrintable(QString::number(l.rms)));
    QVERIFY(g_warnings.isEmpty());
  }

  void phraseOfATicket_data() {
    QTest::addColumn<QString>("ticket");
    QTest::addColumn<QString>("phrase");
    QTest::newRow("plain") << "42" << "Senha 42";
    QTest::newRow("spaces") << "  Maria   Souza " << "Senha Maria Souza";
    QTest::newRow("controls") << QStringLiteral("Maria\n\x01Souza\t") << "Senha Maria Souza";
    QTest::newRow("blank") << " \n " << "";
    QTest::newRow("long word") << QString(500, u'x') << "Senha " + QString(SpeechSynth::kMaxTextChars, u'x');
    QTest::newRow("long name") << QStringLiteral("Maria Souza ").repeated(9)
                               << "Senha " + QStringLiteral("Maria Souza ").repeated(5).trimmed();
  }

  void phraseOfATicket() {
    QFETCH(QString, ticket);
    QFETCH(QString, phrase);
    QCOMPARE(SpeechSynth::phrase(ticket), phrase);
  }

  // What a ticket holds is read as text: markup and phoneme brackets are words
  // or nothing, never instructions, and a very long ticket is cut.
  void outsideTextIsReadAsText() {
    SpeechSynth synth;
    const Pcm plain = spoken(synth, QStringLiteral("Maria"));
    // As SSML the tag would be a ten-second silence.
    const Pcm pause = spoken(synth, QStringLiteral("<break time=\"10s\"/>Maria"));
    qInfo("plain %.2f s, tag %.2f s", plain.seconds(), pause.seconds());
    QVERIFY2(pause.seconds() < plain.seconds() + 3, qPrintable(QString::number(pause.seconds())));
    // As phonemes "Maria" would be five of espeak's codes, half as long.
    const Pcm phonemes = spoken(synth, QStringLiteral("[[Maria]]"));
    qInfo("brackets %.2f s", phonemes.seconds());
    QVERIFY2(phonemes.seconds() > plain.seconds() * 0.9, qPrintable(QString::number(phonemes.seconds())));

    const QString name = QStringLiteral("Maria Souza da Silva Pereira ");
    const Pcm cut = spoken(synth, name.repeated(2));
    const Pcm whole = spoken(synth, name.repeated(40));
    // espeak varies by a few samples between readings of one text.
    QVERIFY2(qAbs(whole.seconds() - cut.seconds()) < 0.1 * cut.seconds(),
             qPrintable(QStringLiteral("%1 s against %2 s").arg(whole.seconds()).arg(cut.seconds())));
  }

  void blankTicketIsSilent() {
    SpeechSynth synth;
    QFuture<Pcm> future = synth.speak(QStringLiteral("  "));
    QVERIFY(future.isFinished());
    QVERIFY(future.result().isEmpty());
  }

  // The caller gets its future at once and its event loop keeps turning while
  // the engine is busy; the result arrives when the engine is free.
  void callerDoesNotWaitForTheEngine() {
    SpeechSynth synth;
    auto engine = SpeechSynth::lockEngine();
    QFuture<Pcm> future = synth.speak(QStringLiteral("42"));
    QFutureWatcher<Pcm> watcher;
    watcher.setFuture(future);
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    QTRY_VERIFY(ticked);
    QVERIFY(!future.isFinished());
    engine.unlock();
    QTRY_VERIFY(watcher.isFinished());
    QVERIFY(future.result().seconds() > 0.6);
  }

  // A synthesizer destroyed with work queued leaves no future pending: each
  // has its speech or was cancelled.
  void destroyingDropsQueuedWork() {
    QList<QFuture<Pcm>> futures;
    {
      SpeechSynth synth;
      auto engine = SpeechSynth::lockEngine();
      for (int i = 0; i < 4; ++i) futures << synth.speak(QString::number(i));
      engine.unlock();
    }
    for (const auto& f : futures) {
      QVERIFY(f.isFinished());
      QVERIFY(f.isCanceled() || !f.result().isEmpty());
    }
  }
};

QTEST_MAIN(TestSpeechSynth)
#include "tst_speech_synth.moc"
