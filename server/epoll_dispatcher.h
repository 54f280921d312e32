#pragma once

#include <QAbstractEventDispatcher>

#include <atomic>
#include <chrono>
#include <map>
#include <unordered_map>
#include <vector>

#include <sys/epoll.h>

namespace velquor::server {

// An event loop that waits with epoll. Qt's own loops poll every socket at
// every wake-up, so a server holding a thousand keep-alive connections spends
// most of its time asking idle sockets whether they are ready; epoll hands
// over only the ready ones. Timers, posted events and wake-ups from other
// threads behave as in Qt's loops. For the thread that creates it only.
class EpollDispatcher : public QAbstractEventDispatcher {
 public:
  explicit EpollDispatcher(QObject* parent = nullptr);
  ~EpollDispatcher() override;

  bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

  void registerSocketNotifier(QSocketNotifier* notifier) override;
  void unregisterSocketNotifier(QSocketNotifier* notifier) override;

  void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) override;
  bool unregisterTimer(int timerId) override;
  bool unregisterTimers(QObject* object) override;
  QList<TimerInfo> registeredTimers(QObject* object) const override;
  int remainingTime(int timerId) override;

  void wakeUp() override;
  void interrupt() override;

 private:
  using Clock = std::chrono::steady_clock;

  // One socket's notifiers, and what epoll was last told of it. Changes are
  // told just before the next wait: a socket's write notifier is usually
  // enabled and disabled again within one pass, which then costs nothing.
  struct Watch {
    QSocketNotifier* notifiers[3] = {nullptr, nullptr, nullptr};  // read, write, exception
    quint32 generation = 0;  // new whenever the socket gains notifiers afresh
    quint32 told = 0;        // the events epoll has for it
    quint32 toldGeneration = 0;
    bool polled = true;  // false: a file epoll cannot watch, always ready
    bool dirty = false;
    quint32 wanted() const;
    bool empty() const { return !notifiers[0] && !notifiers[1] && !notifiers[2]; }
  };
  struct Timer {
    QObject* object;
    qint64 intervalMs;
    Qt::TimerType type;
    Clock::time_point due;
    std::multimap<Clock::time_point, int>::iterator slot;
    bool running = false;  // its event is being delivered
  };

  void changed(int fd, Watch& watch);
  void tellEpoll();
  int dispatchSockets(int ready);
  int fireTimers();
  void schedule(int timerId, Timer& timer, Clock::time_point due);
  // -1: no timer; else how long the next one is from now.
  std::chrono::nanoseconds untilNextTimer() const;

  int epoll_ = -1;
  int wake_ = -1;  // an eventfd
  std::atomic<bool> wakePending_{false};
  std::atomic<bool> interrupted_{false};
  quint32 nextGeneration_ = 1;
  std::unordered_map<int, Watch> watches_;
  int unpolled_ = 0;  // watches epoll refused
  std::vector<int> dirty_;
  std::unordered_map<int, Timer> timers_;
  std::multimap<Clock::time_point, int> queue_;
  std::vector<::epoll_event> ready_;
};

}  // namespace velquor::server
