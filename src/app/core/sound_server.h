#pragma once

#include <QFuture>

namespace velquor {

enum class SoundServerAnswer {
  Answers,  // the server took the connection and completed the handshake
  Absent,   // no server, or it refused: players fail fast on their own
  Stalled,  // the server took the connection and said nothing in time
};

// Asks the PulseAudio server (found as every client of this process finds it)
// for a handshake, on a worker thread: a server that accepts the connection and
// never replies would otherwise hold the caller, and the platform's media layer
// waits for it without any time-out the first time it starts.
QFuture<SoundServerAnswer> probeSoundServer(int patienceMs);

}  // namespace velquor
