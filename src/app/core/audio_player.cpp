#include "audio_player.h"

#include "logging.h"
#include "mp3_decoder.h"
#include "pulse_output.h"

#include <QFile>
#include <QHash>
#include <QPointer>
#include <qcoro/qcorofuture.h>

#include <mutex>

namespace velquor {

namespace {

// Decoded once per process: every panel opened in a run plays the same few
// chimes. Failures are not kept, so a broken asset is reported at each use.
std::shared_ptr<const Pcm> decodedAsset(const QString& name) {
  static std::mutex mutex;
  static QHash<QString, std::shared_ptr<const Pcm>> cache;
  std::lock_guard lock(mutex);
  if (auto found = cache.constFind(name); found != cache.constEnd()) return *found;
  QFile resource(QStringLiteral(":/assets/") + name);
  if (!resource.open(QIODevice::ReadOnly)) {
    qCWarning(lcSound).noquote() << "Sound asset not found:" << name;
    return nullptr;
  }
  auto decoded = decodeMp3(resource.readAll());
  if (!decoded) {
    qCWarning(lcSound).noquote() << "Sound asset could not be decoded:" << name << "-" << decoded.error();
    return nullptr;
  }
  auto pcm = std::make_shared<const Pcm>(std::move(*decoded));
  cache.insert(name, pcm);
  return pcm;
}

}  // namespace

AudioPlayer::AudioPlayer(QObject* parent) : QObject(parent) {}

// Cuts what is still playing; callers still waiting get false.
AudioPlayer::~AudioPlayer() = default;

int AudioPlayer::startTimeoutMs() { return PulseOutput::kStartTimeoutMs; }

void AudioPlayer::setAsset(const QString& name) {
  asset_ = name;
  chime_ = decodedAsset(name);
}

PulseOutput& AudioPlayer::output() {
  if (!output_) output_ = std::make_unique<PulseOutput>();
  return *output_;
}

QCoro::Task<bool> AudioPlayer::resume() {
  if (!chime_) co_return false;
  QPointer<AudioPlayer> self(this);
  const bool started = co_await output().interrupt(chime_);
  co_return self && started;
}

QCoro::Task<bool> AudioPlayer::play(std::shared_ptr<const Pcm> pcm) {
  QPointer<AudioPlayer> self(this);
  const bool started = co_await output().enqueue(std::move(pcm));
  co_return self && started;
}

}  // namespace velquor
