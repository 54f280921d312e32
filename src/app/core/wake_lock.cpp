/*
 * Asks the operating system, through the mechanism of the build's platform, to keep the display
 * awake. Each subclass's acquire ends in one of two calls: reportAcquired marks the lock held and
 * emits acquired, and reportFailure logs and emits failed. On Windows and macOS the answer comes
 * at once. Elsewhere the request is an asynchronous D-Bus Inhibit call whose reply arrives later
 * through the event loop.
 */
#include "wake_lock.h"

#include "app/core/logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif
#if defined(Q_OS_MACOS)
#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/pwr_mgt/IOPMLib.h>
#endif

namespace velquor {

void WakeLock::reportAcquired() {
  held_ = true;
  emit acquired();
}

void WakeLock::reportFailure(const QString& reason) {
  qCInfo(lcApp).noquote() << "Wake lock not available:" << reason;
  emit failed(reason);
}

// Chosen at compile time, so only one branch is built, and every platform other than Windows and
// macOS gets the D-Bus lock on the session bus.
std::unique_ptr<WakeLock> WakeLock::createForPlatform(QObject* parent) {
#if defined(Q_OS_WIN)
  return std::make_unique<WindowsWakeLock>(parent);
#elif defined(Q_OS_MACOS)
  return std::make_unique<MacWakeLock>(parent);
#else
  return std::make_unique<DBusWakeLock>(QDBusConnection::sessionBus(), parent);
#endif
}

DBusWakeLock::DBusWakeLock(QDBusConnection bus, QObject* parent)
    : WakeLock(parent), bus_(std::move(bus)) {}

void DBusWakeLock::acquire() {
  // requested_ is set before the bus check, so a later call never sends a second request after a
  // failure or while a reply is pending.
  if (requested_) return;
  requested_ = true;
  if (!bus_.isConnected()) {
    reportFailure(QStringLiteral("no D-Bus session bus"));
    return;
  }
  auto msg = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
      QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
  msg << QStringLiteral("Velquor") << QStringLiteral("Ticket panel on display");
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(msg), this);
  // The watcher is a child of this lock and is freed with deleteLater once its reply arrives; the
  // reply must carry one quint32 cookie.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<quint32> reply = *w;
    w->deleteLater();
    if (reply.isError()) {
      reportFailure(reply.error().message().isEmpty() ? reply.error().name() : reply.error().message());
      return;
    }
    cookie_ = reply.value();
    reportAcquired();
  });
}

#if defined(Q_OS_WIN)
void WindowsWakeLock::acquire() {
  const EXECUTION_STATE previous =
      SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
  if (previous == 0)
    reportFailure(QStringLiteral("SetThreadExecutionState failed"));
  else
    reportAcquired();
}
#endif

#if defined(Q_OS_MACOS)
void MacWakeLock::acquire() {
  if (assertion_ != 0) return;
  IOPMAssertionID id = 0;
  const IOReturn result = IOPMAssertionCreateWithName(
      kIOPMAssertionTypeNoDisplaySleep, kIOPMAssertionLevelOn, CFSTR("Velquor ticket panel"), &id);
  if (result != kIOReturnSuccess) {
    reportFailure(QStringLiteral("IOPMAssertionCreateWithName failed"));
    return;
  }
  assertion_ = id;
  reportAcquired();
}
#endif

}  // namespace velquor
