#pragma once

#include "pcm.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <utility>

namespace velquor {

class PulseOutput;

// Plays the panel's chime, and whatever should follow it, through the sound
// server. Any failure (a missing asset, no sound server, one that does not
// answer, a stream the server refuses) ends as `false`; nothing here throws,
// and the GUI thread never waits on the server.
//
// A new chime cuts whatever this player is still playing, because the newest
// ticket is what the room must hear now; sounds queued with play() that have
// not started yet are then dropped, and their play() completes with false.
class AudioPlayer : public QObject {
  Q_OBJECT

 public:
  explicit AudioPlayer(QObject* parent = nullptr);
  ~AudioPlayer() override;

  // name is relative to the asset folder, e.g. "sounds/sound1.mp3". The asset
  // is decoded once per process and kept.
  void setAsset(const QString& name);
  QString asset() const { return asset_; }
  std::shared_ptr<const Pcm> chime() const { return chime_; }

  // Plays the chime once from its beginning, at once. Completes with true once
  // the sound server has started playing it, false when it could not start.
  QCoro::Task<bool> resume();
  // Plays `pcm` after everything this player is playing or has queued, neither
  // mixed with it nor cutting it. Completes as resume() does.
  QCoro::Task<bool> play(std::shared_ptr<const Pcm> pcm);
  QCoro::Task<bool> play(Pcm pcm) { return play(std::make_shared<const Pcm>(std::move(pcm))); }

  // The longest resume() or play() waits for a sound to start once it is due.
  static int startTimeoutMs();

 private:
  PulseOutput& output();

  QString asset_;
  std::shared_ptr<const Pcm> chime_;
  // Made at the first sound: a screen that never chimes starts no thread.
  std::unique_ptr<PulseOutput> output_;
};

}  // namespace velquor
