/*
 * Tests DBusWakeLock against a private D-Bus bus. A fake screensaver object records each Inhibit
 * call and returns a fixed cookie, and the message handler keeps only lines that start with "Wake
 * lock". When the service is present, two acquire calls give one Inhibit call, one acquired signal
 * and the returned cookie, with no log line. When no service is registered, failure arrives later
 * with one log line. When the connection never connected, failed is emitted during acquire itself
 * with one log line.
 */
#include "app/core/wake_lock.h"
#include "support/private_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>

using namespace velquor;

namespace {

// Stands in for the desktop's screensaver service on the private bus.
class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  // Each Inhibit call as "application|reason", so the test can count calls and check the
  // application-name prefix.
  QStringList calls;

 public slots:
  uint Inhibit(const QString& application, const QString& reason) {
    calls << application + QLatin1Char('|') + reason;
    // Fixed cookie the test expects lock.cookie() to report once acquired.
    return 4242;
  }
};

QStringList g_lines;
void collect(QtMsgType, const QMessageLogContext&, const QString& msg) {
  // Other messages are dropped and not forwarded, because no previous handler is chained.
  if (msg.startsWith(QStringLiteral("Wake lock"))) g_lines << msg;
}

}  // namespace

class TestWakeLock : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    g_lines.clear();
    qInstallMessageHandler(collect);
  }
  // Passing nullptr restores Qt's default handler.
  void cleanup() { qInstallMessageHandler(nullptr); }

  void inhibitsTheScreenSaverOverDBus() {
    PrivateBus bus;
    QVERIFY2(bus.isRunning(), qPrintable(bus.error()));
    auto service = QDBusConnection::connectToBus(bus.address(), QStringLiteral("fake-service"));
    QVERIFY(service.isConnected());
    FakeScreenSaver fake;
    // ExportAllSlots makes Inhibit callable over the bus, under the standard screensaver object
    // path and service name.
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &fake,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    // A separate named connection, so the call travels over the bus to the service's connection.
    auto client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("app"));
    DBusWakeLock lock(client);
    QSignalSpy acquired(&lock, &WakeLock::acquired);
    lock.acquire();
    lock.acquire();  // asked once per run; a second request sends nothing
    // QTRY is needed because the reply arrives through the event loop.
    QTRY_COMPARE(acquired.count(), 1);
    QVERIFY(lock.isHeld());
    QCOMPARE(lock.cookie(), 4242u);
    QCOMPARE(fake.calls.size(), 1);
    QVERIFY(fake.calls.first().startsWith(QStringLiteral("Velquor|")));
    QVERIFY(g_lines.isEmpty());

    // Named connections are process-wide, so they are dropped by name before the private bus goes
    // away.
    QDBusConnection::disconnectFromBus(QStringLiteral("app"));
    service.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-service"));
  }

  void noScreenSaverServiceLogsOneLine() {
    PrivateBus bus;
    QVERIFY2(bus.isRunning(), qPrintable(bus.error()));
    auto client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("lonely"));
    QVERIFY(client.isConnected());
    DBusWakeLock lock(client);
    QSignalSpy failed(&lock, &WakeLock::failed);
    lock.acquire();
    // With no owner of the service name, the error reply comes back asynchronously, so the test
    // waits.
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY(!lock.isHeld());
    QCOMPARE(g_lines.size(), 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("lonely"));
  }

  void noBusAtAllLogsOneLine() {
    // A socket path that does not exist gives a connection that is never connected.
    auto nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/velquor-bus"),
                                                 QStringLiteral("nowhere"));
    QVERIFY(!nowhere.isConnected());
    DBusWakeLock lock(nowhere);
    QSignalSpy failed(&lock, &WakeLock::failed);
    lock.acquire();
    // A plain QCOMPARE, not QTRY: without a connection, failed must already have been emitted when
    // acquire returns.
    QCOMPARE(failed.count(), 1);
    QVERIFY(!lock.isHeld());
    QCOMPARE(g_lines.size(), 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
  }
};

QTEST_GUILESS_MAIN(TestWakeLock)
#include "tst_wake_lock.moc"
