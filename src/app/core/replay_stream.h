#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velquor {

// A stream without a value until the first publication. Every new listener gets
// the latest value first; later values follow in order. Delivery is always
// asynchronous (after the current event), on the listener's context object, and
// stops by itself when that context is destroyed.
template <class T>
class ReplayStream {
 public:
  using Listener = std::function<void(const T&)>;

  ReplayStream() = default;
  ReplayStream(const ReplayStream&) = delete;
  ReplayStream& operator=(const ReplayStream&) = delete;

  bool hasValue() const { return latest_.has_value(); }
  // Valid only once hasValue() is true.
  const T& value() const { return *latest_; }
  const std::optional<T>& latest() const { return latest_; }
  bool isClosed() const { return closed_; }

  void add(T value) {
    if (closed_) return;
    latest_ = std::move(value);
    for (auto& l : listeners_) deliver(l, *latest_);
  }

  void close() {
    closed_ = true;
    listeners_.clear();
  }

  // Returns an id for cancel(). The context decides the thread and lifetime.
  int listen(QObject* context, Listener listener) {
    if (closed_) return -1;
    const int id = ++nextId_;
    listeners_.push_back(Entry{id, QPointer<QObject>(context),
                               std::make_shared<Listener>(std::move(listener)),
                               std::make_shared<bool>(true)});
    if (latest_) deliver(listeners_.back(), *latest_);
    return id;
  }

  void cancel(int id) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
      if (it->id == id) {
        *it->alive = false;
        listeners_.erase(it);
        return;
      }
    }
  }

 private:
  struct Entry {
    int id;
    QPointer<QObject> context;
    std::shared_ptr<Listener> fn;
    std::shared_ptr<bool> alive;  // false once cancelled: drops deliveries in flight
  };

  static void deliver(Entry& e, const T& value) {
    if (!e.context) return;
    QMetaObject::invokeMethod(
        e.context.data(),
        [fn = e.fn, alive = e.alive, value]() {
          if (*alive) (*fn)(value);
        },
        Qt::QueuedConnection);
  }

  std::optional<T> latest_;
  std::vector<Entry> listeners_;
  int nextId_ = 0;
  bool closed_ = false;
};

}  // namespace velquor
