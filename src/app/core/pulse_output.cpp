#include "pulse_output.h"

#include "logging.h"

#include <QPromise>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace velquor {

namespace {

using Clock = std::chrono::steady_clock;

pa_sample_spec sampleFormatOf(const Pcm& pcm) {
  pa_sample_spec sampleFormat;
  sampleFormat.format = PA_SAMPLE_S16LE;
  sampleFormat.rate = uint32_t(std::max(pcm.sampleRate, 0));
  sampleFormat.channels = uint8_t(std::clamp(pcm.channels, 0, 255));
  return sampleFormat;
}

bool playable(const Pcm* pcm) {
  if (!pcm || pcm->isEmpty() || pcm->channels > int(PA_CHANNELS_MAX)) return false;
  const pa_sample_spec sampleFormat = sampleFormatOf(*pcm);
  return pa_sample_spec_valid(&sampleFormat) && pcm->samples.size() % qsizetype(pa_frame_size(&sampleFormat)) == 0;
}

// A sound and the caller's answer, settled once; an item let go unsettled
// answers false, since the caller reads a result and a bare cancel has none.
struct Item {
  std::shared_ptr<const Pcm> pcm;
  std::shared_ptr<QPromise<bool>> promise;

  Item() = default;
  Item(std::shared_ptr<const Pcm> sound, std::shared_ptr<QPromise<bool>> answer)
      : pcm(std::move(sound)), promise(std::move(answer)) {}
  Item(Item&&) = default;
  Item& operator=(Item&& other) {
    settle(false);
    pcm = std::move(other.pcm);
    promise = std::move(other.promise);
    return *this;
  }
  ~Item() { settle(false); }

  void settle(bool value) {
    if (!promise) return;
    promise->addResult(value);
    promise->finish();
    promise.reset();
  }
};

}  // namespace

struct PulseOutput::Worker {
  pa_mainloop* loop = nullptr;
  // Callers wake the thread through a pipe of its own: libpulse's own wake-up
  // is cleared when the loop prepares its next poll, so one sent between the
  // thread's look at the queue and that poll would be lost.
  int wakePipe[2] = {-1, -1};
  pa_io_event* wakeEvent = nullptr;
  void wake();

  // Shared with the callers; the lock is held only to push or take.
  std::mutex mutex;
  std::deque<std::pair<Item, bool>> commands;  // the sound, and whether it interrupts
  bool quit = false;

  // Everything below belongs to the worker thread alone.
  struct Current {
    Item item;
    pa_stream* stream = nullptr;
    qsizetype written = 0;
    bool started = false;
    bool drained = false;
    bool drainFailed = false;
    Clock::time_point startBy;  // the server's "started" is due by then
    Clock::time_point endBy;    // and once started, the end of the sound
  };
  pa_context* context = nullptr;
  std::deque<Item> waiting;
  std::optional<Current> current;
  bool outage = false;  // a sound-server problem has been reported and not yet cleared

  void run();
  void takeCommands(bool& stop);
  void step();
  void connect();
  bool openStream();
  void writeSome();
  void finishCurrent();
  void dropContext();
  void dropAll();
  void problem(const QString& what);
  int pollTimeoutUs() const;
};

namespace {

void onStarted(pa_stream*, void* userdata) {
  auto* w = static_cast<PulseOutput::Worker*>(userdata);
  if (!w->current || w->current->started) return;
  w->current->started = true;
  w->current->endBy = Clock::now() + std::chrono::microseconds(qint64(w->current->item.pcm->seconds() * 1e6)) +
                      std::chrono::milliseconds(PulseOutput::kStartTimeoutMs);
  w->current->item.settle(true);
  if (w->outage) qCInfo(lcSound, "Sound: the sound server answers again");
  w->outage = false;
}

void onWake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void*) {
  char buffer[64];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

void onDrained(pa_stream* stream, int success, void* userdata) {
  auto* w = static_cast<PulseOutput::Worker*>(userdata);
  if (!w->current || w->current->stream != stream) return;
  w->current->drained = true;
  w->current->drainFailed = !success;
}

}  // namespace

void PulseOutput::Worker::problem(const QString& what) {
  // Once per outage: a panel polls all day against a missing server.
  if (std::exchange(outage, true)) return;
  qCWarning(lcSound).noquote() << "Sound:" << what << "- announcements are tried again at the next poll";
}

void PulseOutput::Worker::run() {
  for (;;) {
    bool stop = false;
    takeCommands(stop);
    if (stop) break;
    step();
    if (pa_mainloop_prepare(loop, pollTimeoutUs()) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
      break;
  }
  dropAll();
  if (context) dropContext();
  // Commands that came after the last look.
  std::lock_guard lock(mutex);
  for (auto& [item, interrupting] : commands) item.settle(false);
  commands.clear();
}

void PulseOutput::Worker::takeCommands(bool& stop) {
  std::deque<std::pair<Item, bool>> taken;
  {
    std::lock_guard lock(mutex);
    taken.swap(commands);
    stop = quit;
  }
  for (auto& [item, interrupting] : taken) {
    if (interrupting) dropAll();
    waiting.push_back(std::move(item));
  }
}

int PulseOutput::Worker::pollTimeoutUs() const {
  if (!current) return waiting.empty() ? -1 : 0;
  const Clock::time_point due = current->started ? current->endBy : current->startBy;
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(due - Clock::now()).count();
  return int(std::clamp<qint64>(left, 0, 60'000'000));
}

// Everything that changes state happens here, after the callbacks of one
// dispatch have only taken notes: libpulse objects are never released from
// inside their own callbacks.
void PulseOutput::Worker::step() {
  for (int pass = 0; pass < 8; ++pass) {
    if (context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
      problem(QStringLiteral("the sound server connection failed (%1)")
                  .arg(QString::fromUtf8(pa_strerror(pa_context_errno(context)))));
      dropContext();
    }
    if (!current) {
      if (waiting.empty()) return;
      current.emplace();
      current->item = std::move(waiting.front());
      waiting.pop_front();
      current->startBy = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    }
    Current& c = *current;
    if (c.drained) {
      // Played to its end. A drain without "started" still means it was heard.
      if (!c.drainFailed) c.item.settle(true);
      finishCurrent();
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (!c.started && now >= c.startBy) {
      problem(QStringLiteral("the sound server did not start the sound within %1 ms").arg(kStartTimeoutMs));
      // A server that does not answer is given up; the next sound connects anew.
      dropContext();
      continue;
    }
    if (c.started && now >= c.endBy) {
      problem(QStringLiteral("the sound server stopped answering during a sound"));
      dropContext();
      continue;
    }
    if (!context) {
      connect();
      if (!context) continue;
    }
    if (!c.stream) {
      // A refused connection fails inside pa_context_connect(): no event follows.
      const pa_context_state_t state = pa_context_get_state(context);
      if (!PA_CONTEXT_IS_GOOD(state)) continue;
      if (state != PA_CONTEXT_READY) return;
      if (!openStream()) continue;
    }
    const pa_stream_state_t state = pa_stream_get_state(c.stream);
    if (!PA_STREAM_IS_GOOD(state)) {
      problem(QStringLiteral("the sound server refused the sound (%1)")
                  .arg(QString::fromUtf8(pa_strerror(pa_context_errno(context)))));
      finishCurrent();
      continue;
    }
    if (state != PA_STREAM_READY) return;
    writeSome();
    return;
  }
}

void PulseOutput::Worker::connect() {
  // A new context reads the server address (PULSE_SERVER, client.conf) again.
  context = pa_context_new(pa_mainloop_get_api(loop), "Velquor");
  if (!context) {
    problem(QStringLiteral("no sound server context"));
    if (current) current->item.settle(false);
    current.reset();
    return;
  }
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    problem(QStringLiteral("no sound server (%1)").arg(QString::fromUtf8(pa_strerror(pa_context_errno(context)))));
    dropContext();
  }
}

bool PulseOutput::Worker::openStream() {
  Current& c = *current;
  const pa_sample_spec sampleFormat = sampleFormatOf(*c.item.pcm);
  c.stream = pa_stream_new(context, "Velquor", &sampleFormat, nullptr);
  if (!c.stream) {
    problem(QStringLiteral("the sound server refused a stream (%1)")
                .arg(QString::fromUtf8(pa_strerror(pa_context_errno(context)))));
    finishCurrent();
    return false;
  }
  pa_stream_set_started_callback(c.stream, onStarted, this);
  // The whole sound fits the server's buffer, so it is written at once and a
  // client that gets no CPU afterwards cannot make the sound skip. Playback
  // starts with the drain that follows the last write.
  pa_buffer_attr attr;
  attr.maxlength = uint32_t(-1);
  attr.tlength = uint32_t(std::min<qsizetype>(c.item.pcm->samples.size(), qsizetype(UINT32_MAX - 1)));
  attr.prebuf = uint32_t(-1);
  attr.minreq = uint32_t(-1);
  attr.fragsize = uint32_t(-1);
  if (pa_stream_connect_playback(c.stream, nullptr, &attr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) {
    problem(QStringLiteral("the sound server refused a stream (%1)")
                .arg(QString::fromUtf8(pa_strerror(pa_context_errno(context)))));
    finishCurrent();
    return false;
  }
  return true;
}

void PulseOutput::Worker::writeSome() {
  Current& c = *current;
  const QByteArray& samples = c.item.pcm->samples;
  if (c.written >= samples.size()) return;
  // A sound longer than the server's largest buffer goes in parts, each as
  // soon as the server has room.
  const size_t room = pa_stream_writable_size(c.stream);
  if (room == size_t(-1) || room == 0) return;
  const size_t n = std::min(room, size_t(samples.size() - c.written));
  if (pa_stream_write(c.stream, samples.constData() + c.written, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
  c.written += qsizetype(n);
  if (c.written < samples.size()) return;
  if (pa_operation* op = pa_stream_drain(c.stream, onDrained, this)) pa_operation_unref(op);
}

// Ends the current sound: cut when still playing, false when it never started.
void PulseOutput::Worker::finishCurrent() {
  if (!current) return;
  if (pa_stream* s = current->stream) {
    pa_stream_set_started_callback(s, nullptr, nullptr);
    if (pa_stream_get_state(s) == PA_STREAM_READY || pa_stream_get_state(s) == PA_STREAM_CREATING)
      pa_stream_disconnect(s);
    pa_stream_unref(s);
  }
  current->item.settle(false);
  current.reset();
}

void PulseOutput::Worker::dropAll() {
  finishCurrent();
  for (Item& item : waiting) item.settle(false);
  waiting.clear();
}

// Whatever was on this connection is lost with it: the current sound and the
// ones waiting behind it complete, the next sound connects anew.
void PulseOutput::Worker::dropContext() {
  dropAll();
  if (!context) return;
  pa_context_set_state_callback(context, nullptr, nullptr);
  pa_context_disconnect(context);
  pa_context_unref(context);
  context = nullptr;
}

void PulseOutput::Worker::wake() {
  // A full pipe already holds a wake-up.
  const char c = 'W';
  [[maybe_unused]] const auto ignored = ::write(wakePipe[1], &c, 1);
}

PulseOutput::PulseOutput() : worker_(std::make_unique<Worker>()) {
  Worker& w = *worker_;
  w.loop = pa_mainloop_new();
  if (!w.loop) return;
  if (::pipe2(w.wakePipe, O_NONBLOCK | O_CLOEXEC) == 0) {
    pa_mainloop_api* api = pa_mainloop_get_api(w.loop);
    w.wakeEvent = api->io_new(api, w.wakePipe[0], PA_IO_EVENT_INPUT, onWake, nullptr);
  }
  if (!w.wakeEvent) {
    qCWarning(lcSound, "Sound: no wake-up pipe for the sound thread; the panel plays no sound");
    return;
  }
  thread_ = std::thread([&w] { w.run(); });
}

PulseOutput::~PulseOutput() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(worker_->mutex);
      worker_->quit = true;
    }
    worker_->wake();
    // The worker never blocks on the server, so it ends within one turn.
    thread_.join();
  }
  Worker& w = *worker_;
  if (w.wakeEvent) pa_mainloop_get_api(w.loop)->io_free(w.wakeEvent);
  for (int fd : w.wakePipe)
    if (fd >= 0) ::close(fd);
  if (w.loop) pa_mainloop_free(w.loop);
}

QFuture<bool> PulseOutput::enqueue(std::shared_ptr<const Pcm> pcm) { return post(std::move(pcm), false); }

QFuture<bool> PulseOutput::interrupt(std::shared_ptr<const Pcm> pcm) { return post(std::move(pcm), true); }

QFuture<bool> PulseOutput::post(std::shared_ptr<const Pcm> pcm, bool interrupting) {
  Item item{std::move(pcm), std::make_shared<QPromise<bool>>()};
  item.promise->start();
  QFuture<bool> future = item.promise->future();
  if (!playable(item.pcm.get())) {
    qCWarning(lcSound, "Sound: nothing playable (no samples, or a rate or channel count the server cannot take)");
    item.settle(false);
    return future;
  }
  if (!thread_.joinable()) {
    item.settle(false);
    return future;
  }
  {
    std::lock_guard lock(worker_->mutex);
    worker_->commands.emplace_back(std::move(item), interrupting);
  }
  worker_->wake();
  return future;
}

}  // namespace velquor
