#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>

namespace velquor {

// Keeps the display from blanking or locking while the application runs. The
// request is asynchronous and never released; a failure is logged once and the
// application goes on.
class WakeLock : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~WakeLock() override = default;

  virtual void acquire() = 0;
  bool isHeld() const { return held_; }

  // The lock for the operating system this binary was built for.
  static std::unique_ptr<WakeLock> createForPlatform(QObject* parent = nullptr);

 signals:
  void acquired();
  void failed(const QString& reason);

 protected:
  void reportAcquired();
  void reportFailure(const QString& reason);

 private:
  bool held_ = false;
};

// org.freedesktop.ScreenSaver.Inhibit over the session bus (or any bus given).
class DBusWakeLock : public WakeLock {
  Q_OBJECT

 public:
  explicit DBusWakeLock(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
  void acquire() override;
  quint32 cookie() const { return cookie_; }

 private:
  QDBusConnection bus_;
  quint32 cookie_ = 0;
  bool requested_ = false;
};

#if defined(Q_OS_WIN)
class WindowsWakeLock : public WakeLock {
  Q_OBJECT
 public:
  using WakeLock::WakeLock;
  void acquire() override;
};
#endif

#if defined(Q_OS_MACOS)
class MacWakeLock : public WakeLock {
  Q_OBJECT
 public:
  using WakeLock::WakeLock;
  void acquire() override;

 private:
  quint32 assertion_ = 0;
};
#endif

}  // namespace velquor
