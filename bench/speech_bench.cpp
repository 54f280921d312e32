// Figures for the spoken call: the first call (which loads espeak-ng's data)
// and the median of later calls, with the length of the speech they give.
//   bench_speech

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/core/speech_synth.h"

using namespace velquor;

namespace {

double speakMs(SpeechSynth& synth, const QString& text, Pcm* out) {
  QElapsedTimer t;
  t.start();
  QFuture<Pcm> f = synth.speak(text);
  f.waitForFinished();
  const double ms = double(t.nsecsElapsed()) / 1e6;
  if (out) *out = f.result();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  SpeechSynth synth;
  Pcm pcm;
  std::printf("first call (loads the voice): %.1f ms\n", speakMs(synth, QStringLiteral("1"), nullptr));
  for (const QString& text : {QStringLiteral("42"), QStringLiteral("A015"), QStringLiteral("Maria Souza")}) {
    std::vector<double> ms;
    for (int i = 0; i < 20; ++i) ms.push_back(speakMs(synth, text, &pcm));
    std::sort(ms.begin(), ms.end());
    std::printf("\"Senha %s\": median %.1f ms for %.2f s of speech (%d Hz, %d channel, %lld bytes)\n",
                qPrintable(text), ms[ms.size() / 2], pcm.seconds(), pcm.sampleRate, pcm.channels,
                qint64(pcm.samples.size()));
  }
  return 0;
}
