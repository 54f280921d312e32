#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include "sound_server.h"

class QAudioOutput;
class QMediaPlayer;
class QTemporaryFile;

namespace velquor {

// Plays one application sound asset. Any failure (no audio device, a missing
// asset, a sound server that does not answer) ends as `false` from resume();
// nothing here throws or waits on the event loop.
class AudioPlayer : public QObject {
  Q_OBJECT

 public:
  explicit AudioPlayer(QObject* parent = nullptr);
  ~AudioPlayer() override;

  // name is relative to the asset folder, e.g. "sounds/sound1.mp3". Loading
  // is not waited for.
  void setAsset(const QString& name);
  QString asset() const { return asset_; }

  // Plays the loaded sound once from its beginning. Completes with true once
  // the sound is playing (or has played), false when it could not start
  // within `startTimeoutMs`.
  QCoro::Task<bool> resume();

  // How long resume() waits for the sound to start.
  static constexpr int startTimeoutMs = 3000;
  // How long the sound server may take to answer before the first player of
  // the process is made.
  static constexpr int serverPatienceMs = 1500;

 private:
  // Makes the player once the sound server is known not to stall; false when
  // there is no player (yet).
  QCoro::Task<bool> ensurePlayer();
  void makePlayer();
  // False when the player is still loading a sound after the start time-out.
  QCoro::Task<bool> untilLoaded();
  void release();

  QString asset_;
  bool hasSource_ = false;
  // GStreamer reads a resource stream only in part (the chime would be cut
  // after its first few milliseconds), so it plays a file copy of the asset.
  QTemporaryFile* file_ = nullptr;
  QMediaPlayer* player_ = nullptr;
  QAudioOutput* output_ = nullptr;
  QFuture<SoundServerAnswer> probe_;
  bool stuckReported_ = false;  // the sound server's answer, while it is awaited
};

}  // namespace velquor
