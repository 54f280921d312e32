#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace velquor {

// Non-template part of a value holder, so that QML can bind to any holder's value.
class CubitBase : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariant value READ variantValue NOTIFY valueChanged)

 public:
  using QObject::QObject;
  virtual QVariant variantValue() const = 0;
  Q_INVOKABLE virtual void changeVariant(const QVariant& value) = 0;

 signals:
  // Emitted after the current event, once per effective change, in order.
  void valueChanged();
};

// An observable value with one mutator. The first change always notifies; later
// changes notify only when the value differs. Reads see a change at once.
template <class T>
class Cubit : public CubitBase {
 public:
  using Listener = std::function<void(const T&)>;

  explicit Cubit(T initial, QObject* parent = nullptr)
      : CubitBase(parent), value_(std::move(initial)) {}

  const T& value() const { return value_; }
  bool changedOnce() const { return changedOnce_; }

  void change(T value) {
    if (changedOnce_ && value == value_) return;
    changedOnce_ = true;
    value_ = std::move(value);
    QMetaObject::invokeMethod(
        this,
        [this, v = value_]() {
          emit valueChanged();
          for (auto& l : listeners_)
            if (l.context) (*l.fn)(v);
        },
        Qt::QueuedConnection);
  }

  // Observers start from the current value (delivered after the current event)
  // and then receive every notified value; they stop with their context.
  void listen(QObject* context, Listener listener) {
    auto fn = std::make_shared<Listener>(std::move(listener));
    listeners_.push_back({QPointer<QObject>(context), fn});
    QMetaObject::invokeMethod(
        context,
        [fn, self = QPointer<Cubit>(this), v = value_]() {
          if (self) (*fn)(v);
        },
        Qt::QueuedConnection);
  }

  QVariant variantValue() const override { return QVariant::fromValue(value_); }
  void changeVariant(const QVariant& value) override { change(value.value<T>()); }

 private:
  struct Entry {
    QPointer<QObject> context;
    std::shared_ptr<Listener> fn;
  };
  T value_;
  bool changedOnce_ = false;
  std::vector<Entry> listeners_;
};

}  // namespace velquor
