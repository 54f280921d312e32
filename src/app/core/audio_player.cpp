#include "audio_player.h"

#include "app/core/logging.h"

#include <QAudioOutput>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QMediaPlayer>
#include <QPromise>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcorofuture.h>


#include <functional>
#include <memory>

namespace velquor {

AudioPlayer::AudioPlayer(QObject* parent) : QObject(parent) {}

AudioPlayer::~AudioPlayer() { release(); }

void AudioPlayer::release() {
  if (!player_) return;
  // Unload before deleting: Qt 6.4's GStreamer player crashes when it is
  // destroyed with its decoder still in the pipeline.
  player_->stop();
  player_->setSource(QUrl());
  delete player_;
  player_ = nullptr;
  delete output_;
  output_ = nullptr;
}

void AudioPlayer::setAsset(const QString& name) {
  asset_ = name;
  hasSource_ = false;
  QFile resource(QStringLiteral(":/assets/") + name);
  if (!resource.open(QIODevice::ReadOnly)) {
    qCWarning(lcSound).noquote() << "Sound asset not found:" << name;
    return;
  }
  delete file_;
  file_ = new QTemporaryFile(QDir::tempPath() + QStringLiteral("/velquor-sound-XXXXXX.mp3"), this);
  if (!file_->open() || file_->write(resource.readAll()) != resource.size() || !file_->flush()) {
    qCWarning(lcSound).noquote() << "Sound asset could not be prepared:" << name << file_->errorString();
    return;
  }
  hasSource_ = true;
  // The player loads the file at each announcement; here it is only made, so
  // that the first announcement does not wait for the media layer to start.
  if (!player_) ensurePlayer();
}

namespace {

// What a player does next, settled once: by the caller's own signals, or as
// false when the player is destroyed or the start time-out passes. The
// connections end with the object.
class Outcome {
 public:
  explicit Outcome(QMediaPlayer* player) : promise_(std::make_shared<QPromise<bool>>()) {
    promise_->start();
    QObject::connect(player, &QObject::destroyed, &context_, [s = settle()] { s(false); });
    QTimer::singleShot(AudioPlayer::startTimeoutMs, &context_, [s = settle()] { s(false); });
  }
  QObject* context() { return &context_; }
  std::function<void(bool)> settle() const {
    return [promise = promise_](bool value) {
      if (promise->future().isFinished()) return;
      promise->addResult(value);
      promise->finish();
    };
  }
  QFuture<bool> future() const { return promise_->future(); }

 private:
  std::shared_ptr<QPromise<bool>> promise_;
  QObject context_;
};

// Once one player exists, the media layer has met the sound server and later
// players do not wait for it.
bool g_mediaStarted = false;
}  // namespace

QCoro::Task<bool> AudioPlayer::ensurePlayer() {
  if (player_) co_return true;
  if (!hasSource_) co_return false;
  if (!g_mediaStarted) {
    QPointer<AudioPlayer> self(this);
    // Callers that come while a probe runs wait for the same answer.
    if (!probe_.isValid() || probe_.isFinished()) probe_ = probeSoundServer(serverPatienceMs);
    QFuture<SoundServerAnswer> probe = probe_;
    const SoundServerAnswer answer = co_await probe;
    if (!self) co_return false;
    // Said once per stall, not at every poll of a day-long outage.
    static bool stallReported = false;
    if (answer == SoundServerAnswer::Stalled) {
      if (!stallReported)
        qCWarning(lcSound).noquote() << "Sound: the sound server took the connection but did not answer in"
                             << serverPatienceMs << "ms; announcements wait until it does";
      stallReported = true;
      co_return false;
    }
    if (stallReported) qCInfo(lcSound, "Sound: the sound server answers again");
    stallReported = false;
  }
  if (!player_ && hasSource_) makePlayer();
  co_return player_ != nullptr;
}

void AudioPlayer::makePlayer() {
  player_ = new QMediaPlayer(this);
  output_ = new QAudioOutput(this);
  g_mediaStarted = true;
  player_->setAudioOutput(output_);
  connect(player_, &QMediaPlayer::errorOccurred, this,
          [](QMediaPlayer::Error, const QString& text) { qCWarning(lcSound).noquote() << "Sound:" << text; });
}

QCoro::Task<bool> AudioPlayer::untilLoaded() {
  QPointer<QMediaPlayer> player(player_);
  if (!player || player->mediaStatus() != QMediaPlayer::LoadingMedia) co_return bool(player);
  Outcome loaded(player);
  connect(player, &QMediaPlayer::mediaStatusChanged, loaded.context(),
          [settle = loaded.settle()](QMediaPlayer::MediaStatus status) {
            if (status != QMediaPlayer::LoadingMedia) settle(true);
          });
  co_return co_await loaded.future();
}

QCoro::Task<bool> AudioPlayer::resume() {
  QPointer<AudioPlayer> self(this);
  if (!co_await ensurePlayer() || !self) co_return false;
  // Qt 6.4's GStreamer player deadlocks when it is stopped or given a source
  // while its decoder is still being linked: a player that is still loading
  // is left alone, and the announcement waits for the next poll.
  const bool loaded = co_await untilLoaded();
  if (!self || !hasSource_) co_return false;
  if (!loaded) {
    if (!stuckReported_) qCWarning(lcSound, "Sound: the player is still loading the previous sound; announcements wait");
    stuckReported_ = true;
    co_return false;
  }
  stuckReported_ = false;
  QPointer<QMediaPlayer> player(player_);

  // Started at the first progress or the end; not started on an error.
  Outcome started(player);
  QObject* ctx = started.context();
  auto settle = started.settle();
  connect(player, &QMediaPlayer::positionChanged, ctx, [settle](qint64 at) {
    if (at > 0) settle(true);
  });
  connect(player, &QMediaPlayer::mediaStatusChanged, ctx, [settle](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::EndOfMedia) settle(true);
    if (status == QMediaPlayer::InvalidMedia) settle(false);
  });
  connect(player, &QMediaPlayer::errorOccurred, ctx, [settle](QMediaPlayer::Error) { settle(false); });

  // A fresh pipeline for every announcement: one that has waited paused
  // since the screen opened starts late against its clock and GStreamer
  // skips all but the first few milliseconds of the chime.
  player->stop();
  player->setSource(QUrl());
  player->setSource(QUrl::fromLocalFile(file_->fileName()));
  player->play();
  co_return co_await started.future();
}

}  // namespace velquor
