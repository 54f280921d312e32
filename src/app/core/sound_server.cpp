/*
 * Tests, without blocking the caller, whether a PulseAudio server completes a handshake within a
 * time limit. probeSoundServer starts a detached thread that runs handshake and hands its answer
 * back through a promise's future. handshake builds its own main loop and context and connects
 * without autospawn. It then pumps the loop until the context is ready, fails, or the deadline
 * passes.
 */
#include "sound_server.h"

#include <QDeadlineTimer>
#include <QPromise>

#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <memory>
#include <thread>

namespace velquor {

namespace {

SoundServerAnswer handshake(int patienceMs) {
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return SoundServerAnswer::Absent;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Velquor");
  SoundServerAnswer answer = SoundServerAnswer::Absent;
  if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    const QDeadlineTimer deadline(patienceMs);
    // Once the connect call is accepted, running out of time becomes Stalled. Absent is reported
    // only when no loop or context could be made, the connect call fails, or the context fails.
    answer = SoundServerAnswer::Stalled;
    while (!deadline.hasExpired()) {
      const pa_context_state_t state = pa_context_get_state(context);
      if (state == PA_CONTEXT_READY) {
        answer = SoundServerAnswer::Answers;
        break;
      }
      if (!PA_CONTEXT_IS_GOOD(state)) {
        answer = SoundServerAnswer::Absent;
        break;
      }
      // Waits at most until the deadline, then looks again.
      if (pa_mainloop_prepare(loop, int(deadline.remainingTime()) * 1000) < 0 || pa_mainloop_poll(loop) < 0 ||
          pa_mainloop_dispatch(loop) < 0)
        break;
    }
    // Disconnect happens only after an accepted connect, while the unref and free below run on
    // every path that created those objects.
    pa_context_disconnect(context);
  }
  if (context) pa_context_unref(context);
  pa_mainloop_free(loop);
  return answer;
}

}  // namespace

QFuture<SoundServerAnswer> probeSoundServer(int patienceMs) {
  auto promise = std::make_shared<QPromise<SoundServerAnswer>>();
  promise->start();
  QFuture<SoundServerAnswer> future = promise->future();
  // Bounded by the patience, so nothing joins it; it owns all it touches.
  std::thread([promise, patienceMs] {
    promise->addResult(handshake(patienceMs));
    promise->finish();
  }).detach();
  return future;
}

}  // namespace velquor
