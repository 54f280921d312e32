#include "speech_synth.h"

#include "app/core/logging.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QtEndian>

#include <espeak-ng/espeak_ng.h>

namespace velquor {

// What one SpeechSynth asks of the engine; touched only under the engine lock.
struct SpeechSynth::Voice {
  QString folder;
  bool unavailable = false;
};

namespace {

// espeak-ng's globals, and which data folder they were loaded from.
std::mutex g_engineLock;
bool g_loaded = false;
QString g_loadedFolder;
QString g_voiceFailure;
int g_sampleRate = 0;
QByteArray* g_sink = nullptr;

// Synthesis stops here whatever the text: a runaway reading must not fill memory.
constexpr qsizetype kMaxSeconds = 30;

bool g_capped = false;

int collect(short* wav, int count, espeak_EVENT*) {
  if (!wav || count <= 0 || !g_sink) return 0;
  if (g_sink->size() / 2 >= kMaxSeconds * g_sampleRate) {
    g_capped = true;
    return 1;
  }
  const qsizetype at = g_sink->size();
  g_sink->resize(at + qsizetype(count) * 2);
  qToLittleEndian<qint16>(wav, count, g_sink->data() + at);
  return 0;
}

QString statusText(espeak_ng_STATUS status) {
  char text[512] = {};
  espeak_ng_GetStatusCodeMessage(status, text, sizeof text);
  return QString::fromLocal8Bit(text);
}

// Loads the engine with the folder's data and the pt-br voice; the reason
// when it cannot. Called with the engine lock held. espeak-ng cannot be shut
// down and loaded again (its terminate waits for ever on its own thread), so
// the data of the first folder that loads serves the whole process.
QString load(const QString& folder) {
  if (g_loaded) {
    if (g_loadedFolder != folder)
      return QStringLiteral("the engine already speaks with the data in %1").arg(g_loadedFolder);
    return g_voiceFailure;
  }
  // espeak-ng quietly falls back to its own data when a folder does not
  // exist; a folder asked for and missing is missing data.
  if (!folder.isEmpty() && !QFileInfo(folder).isDir()) return QStringLiteral("no such folder");
  const QByteArray path = QFile::encodeName(folder);
  espeak_ng_InitializePath(folder.isEmpty() ? nullptr : path.constData());
  espeak_ng_ERROR_CONTEXT context = nullptr;
  espeak_ng_STATUS status = espeak_ng_Initialize(&context);
  espeak_ng_ClearErrorContext(&context);
  if (status != ENS_OK) return statusText(status);
  // Synchronous: the samples come back through the callback, no sound device.
  status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
  if (status != ENS_OK) return statusText(status);
  g_loaded = true;
  g_loadedFolder = folder;
  g_sampleRate = espeak_ng_GetSampleRate();
  espeak_SetSynthCallback(collect);
  status = espeak_ng_SetVoiceByName("pt-br");
  if (status != ENS_OK) {
    g_voiceFailure = QStringLiteral("no pt-br voice (%1)").arg(statusText(status));
    return g_voiceFailure;
  }
  // A little slower than the default 175 words a minute: heard across a waiting room.
  espeak_ng_SetParameter(espeakRATE, 150, 0);
  return {};
}

}  // namespace

Pcm SpeechSynth::synthesize(Voice& voice, const QString& phrase) {
  std::lock_guard lock(g_engineLock);
  if (voice.unavailable) return {};
  if (const QString why = load(voice.folder); !why.isEmpty()) {
    voice.unavailable = true;
    qCWarning(lcSound).noquote() << "Speech unavailable, the chime plays alone: espeak-ng data"
                                 << (voice.folder.isEmpty() ? QStringLiteral("(built-in folder)") : voice.folder)
                                 << "-" << why;
    return {};
  }
  Pcm pcm;
  pcm.sampleRate = g_sampleRate;
  pcm.channels = 1;
  const QByteArray text = phrase.toUtf8();
  g_sink = &pcm.samples;
  g_capped = false;
  // Plain text only: no SSML, no [[phonemes]], so a ticket is read as typed.
  const espeak_ng_STATUS status =
      espeak_ng_Synthesize(text.constData(), size_t(text.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                           nullptr, nullptr);
  g_sink = nullptr;
  if (status != ENS_OK && !g_capped) {
    qCWarning(lcSound).noquote() << "Speech failed:" << statusText(status);
    return {};
  }
  return pcm;
}

SpeechSynth::SpeechSynth(QObject* parent) : SpeechSynth(QString(), parent) {}

SpeechSynth::SpeechSynth(const QString& dataFolder, QObject* parent)
    : QObject(parent), voice_(std::make_shared<Voice>()) {
  voice_->folder = dataFolder;
  worker_.setMaxThreadCount(1);
  worker_.setExpiryTimeout(-1);  // one thread for the whole life of this object
}

SpeechSynth::~SpeechSynth() {
  worker_.clear();
  worker_.waitForDone();
}

QString SpeechSynth::phrase(const QString& text) {
  QString clean = text;
  for (QChar& c : clean)
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = u' ';
  clean = clean.simplified();
  if (clean.size() > kMaxTextChars) {
    // Cut between words when there is a word to cut after, so no half word is read.
    const qsizetype space = clean.lastIndexOf(u' ', kMaxTextChars);
    clean.truncate(space > 0 ? space : kMaxTextChars);
  }
  if (clean.isEmpty()) return {};
  return QStringLiteral("Senha ") + clean;
}

QFuture<Pcm> SpeechSynth::speak(const QString& text) {
  auto promise = std::make_shared<QPromise<Pcm>>();
  QFuture<Pcm> future = promise->future();
  promise->start();
  const QString spoken = phrase(text);
  if (spoken.isEmpty()) {
    promise->addResult(Pcm{});
    promise->finish();
    return future;
  }
  worker_.start([promise, voice = voice_, spoken] {
    promise->addResult(synthesize(*voice, spoken));
    promise->finish();
  });
  return future;
}

std::unique_lock<std::mutex> SpeechSynth::lockEngine() { return std::unique_lock(g_engineLock); }

}  // namespace velquor
