#pragma once

#include "pcm.h"

#include <QFuture>

#include <memory>
#include <thread>

namespace velquor {

// One sound server connection on a thread of its own, running libpulse's
// mainloop. Callers on the GUI thread hand it sounds and get futures back; they
// never call libpulse, never wait for the worker, and share nothing with it but
// a command queue whose lock is held only to push or take a command.
//
// Sounds play one after another on one stream each, written whole to the server
// before playback begins, so a client starved of CPU cannot drop samples.
class PulseOutput {
 public:
  // How long a sound may take from its turn to the server's "started": a server
  // that takes the connection and never answers costs this, not more.
  static constexpr int kStartTimeoutMs = 2000;

  PulseOutput();
  // Stops at once: what is playing is cut, what waits completes as false.
  ~PulseOutput();
  PulseOutput(const PulseOutput&) = delete;
  PulseOutput& operator=(const PulseOutput&) = delete;

  // Plays `pcm` after whatever is playing or waiting. The future gets true once
  // the server has started playing its first samples, false when it cannot:
  // no server, one that does not answer in time, a stream failure, bad samples,
  // or a newer interrupting sound before this one started.
  QFuture<bool> enqueue(std::shared_ptr<const Pcm> pcm);
  // Cuts what is playing, drops what waits (their futures get false) and plays
  // `pcm` at once.
  QFuture<bool> interrupt(std::shared_ptr<const Pcm> pcm);

  struct Worker;

 private:
  QFuture<bool> post(std::shared_ptr<const Pcm> pcm, bool interrupt);

  std::unique_ptr<Worker> worker_;
  std::thread thread_;
};

}  // namespace velquor
