#include "server/epoll_dispatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace velquor::server {

namespace {

constexpr quint64 kWakeKey = ~quint64(0);

int slotOf(QSocketNotifier::Type type) {
  switch (type) {
    case QSocketNotifier::Read: return 0;
    case QSocketNotifier::Write: return 1;
    case QSocketNotifier::Exception: return 2;
  }
  return 0;
}

quint32 eventsOf(int slot) {
  switch (slot) {
    case 0: return EPOLLIN;
    case 1: return EPOLLOUT;
    default: return EPOLLPRI;
  }
}

// As Qt's own loops read poll(): a hang-up or an error wakes readers and
// writers, so that they find out by reading or writing.
bool wakes(int slot, quint32 revents) {
  switch (slot) {
    case 0: return revents & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP);
    case 1: return revents & (EPOLLOUT | EPOLLERR);
    default: return revents & EPOLLPRI;
  }
}

}  // namespace

EpollDispatcher::EpollDispatcher(QObject* parent) : QAbstractEventDispatcher(parent) {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (epoll_ < 0 || wake_ < 0) qFatal("event loop: cannot create epoll or eventfd: %s", std::strerror(errno));
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kWakeKey;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
  ready_.resize(256);
}

EpollDispatcher::~EpollDispatcher() {
  ::close(wake_);
  ::close(epoll_);
}

void EpollDispatcher::wakeUp() {
  // One write per wait is enough; posting threads mostly find it done.
  if (wakePending_.exchange(true, std::memory_order_acq_rel)) return;
  const quint64 one = 1;
  while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void EpollDispatcher::interrupt() {
  interrupted_.store(true, std::memory_order_release);
  wakeUp();
}

quint32 EpollDispatcher::Watch::wanted() const {
  quint32 events = 0;
  for (int slot = 0; slot < 3; ++slot)
    if (notifiers[slot]) events |= eventsOf(slot);
  return events;
}

void EpollDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
  const int fd = int(notifier->socket());
  if (fd < 0) return;
  Watch& watch = watches_[fd];
  const int slot = slotOf(notifier->type());
  if (watch.notifiers[slot] && watch.notifiers[slot] != notifier)
    qWarning("event loop: a second %s notifier on socket %d replaces the first",
             slot == 0 ? "read" : slot == 1 ? "write" : "exception", fd);
  // Events still to be delivered in this pass belong to whatever had the
  // socket before; a new generation keeps them from this one.
  if (watch.empty()) watch.generation = nextGeneration_++;
  watch.notifiers[slot] = notifier;
  changed(fd, watch);
}

void EpollDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
  const int fd = int(notifier->socket());
  const auto it = watches_.find(fd);
  if (it == watches_.end()) return;
  const int slot = slotOf(notifier->type());
  if (it->second.notifiers[slot] != notifier) return;
  it->second.notifiers[slot] = nullptr;
  changed(fd, it->second);
}

void EpollDispatcher::changed(int fd, Watch& watch) {
  if (watch.dirty) return;
  watch.dirty = true;
  dirty_.push_back(fd);
}

// Brings epoll up to date with the notifiers; a socket left without any is
// forgotten, so that a new socket with the same number starts afresh.
void EpollDispatcher::tellEpoll() {
  for (const int fd : dirty_) {
    const auto it = watches_.find(fd);
    if (it == watches_.end()) continue;
    Watch& watch = it->second;
    watch.dirty = false;
    const quint32 events = watch.wanted();
    if (!watch.polled) {
      if (events == 0) {
        --unpolled_;
        watches_.erase(it);
      }
      continue;
    }
    if (events == watch.told && (events == 0 || watch.generation == watch.toldGeneration)) {
      if (events == 0) watches_.erase(it);
      continue;
    }
    if (events == 0) {
      // Gone already if the socket was closed; then there is nothing to say.
      epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
      watches_.erase(it);
      continue;
    }
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = (quint64(watch.generation) << 32) | quint32(fd);
    int done = epoll_ctl(epoll_, watch.told == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &ev);
    // A socket closed behind our back left epoll by itself; a number given out
    // again may still be known to it.
    if (done < 0 && errno == ENOENT) done = epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
    if (done < 0 && errno == EEXIST) done = epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &ev);
    if (done == 0) {
      watch.told = events;
      watch.toldGeneration = watch.generation;
    } else if (errno == EPERM) {
      // A plain file: always ready, as poll() says.
      watch.polled = false;
      watch.told = 0;
      ++unpolled_;
    } else {
      qWarning("event loop: cannot watch socket %d: %s", fd, std::strerror(errno));
    }
  }
  dirty_.clear();
}

void EpollDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) {
  Timer timer{object, std::max<qint64>(interval, 0), timerType, {}, queue_.end()};
  auto [it, fresh] = timers_.insert_or_assign(timerId, timer);
  if (!fresh && it->second.slot != queue_.end()) queue_.erase(it->second.slot);
  it->second.slot = queue_.end();
  schedule(timerId, it->second, Clock::now() + std::chrono::milliseconds(it->second.intervalMs));
}

void EpollDispatcher::schedule(int timerId, Timer& timer, Clock::time_point due) {
  if (timer.slot != queue_.end()) queue_.erase(timer.slot);
  timer.due = due;
  timer.slot = queue_.emplace(due, timerId);
}

bool EpollDispatcher::unregisterTimer(int timerId) {
  const auto it = timers_.find(timerId);
  if (it == timers_.end()) return false;
  queue_.erase(it->second.slot);
  timers_.erase(it);
  return true;
}

bool EpollDispatcher::unregisterTimers(QObject* object) {
  bool any = false;
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->second.object == object) {
      queue_.erase(it->second.slot);
      it = timers_.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  return any;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollDispatcher::registeredTimers(QObject* object) const {
  QList<TimerInfo> out;
  for (const auto& [id, timer] : timers_)
    if (timer.object == object) out.append(TimerInfo(id, int(timer.intervalMs), timer.type));
  return out;
}

int EpollDispatcher::remainingTime(int timerId) {
  const auto it = timers_.find(timerId);
  if (it == timers_.end()) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(it->second.due - Clock::now()).count();
  return int(std::max<qint64>(left, 0));
}

std::chrono::nanoseconds EpollDispatcher::untilNextTimer() const {
  if (queue_.empty()) return std::chrono::nanoseconds(-1);
  return std::max(std::chrono::nanoseconds(0), queue_.begin()->first - Clock::now());
}

bool EpollDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
  interrupted_.store(false, std::memory_order_release);
  emit awake();
  QCoreApplication::sendPostedEvents();
  const bool sockets = !(flags & QEventLoop::ExcludeSocketNotifiers);
  const bool timers = !(flags & QEventLoop::X11ExcludeTimers);
  const bool mayWait = (flags & QEventLoop::WaitForMoreEvents) && !interrupted_.load(std::memory_order_acquire);

  tellEpoll();
  timespec wait{0, 0};
  const timespec* timeout = &wait;  // nullptr: no limit
  if (mayWait && !(sockets && unpolled_ > 0) && !wakePending_.load(std::memory_order_acquire)) {
    const auto next = timers ? untilNextTimer() : std::chrono::nanoseconds(-1);
    if (next.count() < 0) {
      timeout = nullptr;
    } else {
      wait.tv_sec = time_t(next.count() / 1'000'000'000);
      wait.tv_nsec = long(next.count() % 1'000'000'000);
    }
  }
  if (timeout != &wait || wait.tv_sec || wait.tv_nsec) emit aboutToBlock();
  int ready = epoll_pwait2(epoll_, ready_.data(), int(ready_.size()), timeout, nullptr);
  if (ready < 0 && errno == ENOSYS) {
    const int ms = !timeout ? -1 : int(wait.tv_sec * 1000 + (wait.tv_nsec + 999'999) / 1'000'000);
    ready = epoll_wait(epoll_, ready_.data(), int(ready_.size()), ms);
  }
  if (timeout != &wait || wait.tv_sec || wait.tv_nsec) emit awake();
  if (ready < 0) {
    if (errno != EINTR) qWarning("event loop: epoll_wait failed: %s", std::strerror(errno));
    ready = 0;
  }

  int handled = 0;
  for (int i = 0; i < ready; ++i) {
    if (ready_[i].data.u64 != kWakeKey) continue;
    quint64 count = 0;
    while (::read(wake_, &count, sizeof count) < 0 && errno == EINTR) {
    }
    wakePending_.store(false, std::memory_order_release);
    ++handled;
  }
  if (sockets) handled += dispatchSockets(ready);
  if (timers) handled += fireTimers();
  if (ready == int(ready_.size()) && ready_.size() < 4096) ready_.resize(ready_.size() * 2);
  return handled > 0;
}

int EpollDispatcher::dispatchSockets(int ready) {
  int handled = 0;
  auto deliver = [&](int fd, quint32 generation, quint32 revents) {
    for (int slot = 0; slot < 3; ++slot) {
      if (!wakes(slot, revents)) continue;
      // What an earlier delivery did (close the socket, open another with the
      // same number, disable a notifier) counts: look again each time.
      const auto it = watches_.find(fd);
      if (it == watches_.end() || it->second.generation != generation) return;
      QSocketNotifier* notifier = it->second.notifiers[slot];
      if (!notifier) continue;
      QEvent act(QEvent::SockAct);
      QCoreApplication::sendEvent(notifier, &act);
      ++handled;
    }
  };
  for (int i = 0; i < ready; ++i) {
    const quint64 key = ready_[i].data.u64;
    if (key == kWakeKey) continue;
    deliver(int(quint32(key)), quint32(key >> 32), ready_[i].events);
  }
  if (unpolled_ > 0) {
    std::vector<std::pair<int, quint32>> files;
    for (const auto& [fd, watch] : watches_)
      if (!watch.polled) files.emplace_back(fd, watch.generation);
    for (const auto& [fd, generation] : files) deliver(fd, generation, EPOLLIN | EPOLLOUT);
  }
  return handled;
}

int EpollDispatcher::fireTimers() {
  const Clock::time_point now = Clock::now();
  // Only the timers due now: one that is due again at once (interval 0) waits
  // for the next pass, so that sockets and posted events are not starved.
  std::vector<int> due;
  for (auto it = queue_.begin(); it != queue_.end() && it->first <= now; ++it) due.push_back(it->second);
  int fired = 0;
  for (const int id : due) {
    auto it = timers_.find(id);
    if (it == timers_.end() || it->second.running) continue;
    Timer& timer = it->second;
    // The next time is counted from when it was due, not from when it fired,
    // unless it fell behind by more than a whole interval.
    const auto interval = std::chrono::milliseconds(timer.intervalMs);
    Clock::time_point next = timer.type == Qt::PreciseTimer ? timer.due + interval : now + interval;
    if (next < now) next = now + interval;
    schedule(id, timer, next);
    timer.running = true;
    QObject* object = timer.object;
    QTimerEvent event(id);
    QCoreApplication::sendEvent(object, &event);
    ++fired;
    // The timer may have been stopped, or stopped and its id given to another.
    it = timers_.find(id);
    if (it != timers_.end() && it->second.object == object) it->second.running = false;
  }
  return fired;
}

}  // namespace velquor::server
