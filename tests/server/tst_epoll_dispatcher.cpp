// The server's epoll event loop, under what Qt and our server ask of it:
// timers, posted events from other threads, many sockets, sockets closed and
// opened while events for them are pending, and plain files.
#include "server/epoll_dispatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <thread>

using velquor::server::EpollDispatcher;

namespace {

// Runs the loop until `done` or `ms` have passed; true when done.
template <typename F>
bool spin(F done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return done();
}

}  // namespace

class TestEpollDispatcher : public QObject {
  Q_OBJECT

 private slots:
  void theLoopIsOurs() {
    QVERIFY(dynamic_cast<EpollDispatcher*>(QAbstractEventDispatcher::instance()) != nullptr);
  }

  void timersFireInOrderAndNotEarly() {
    QElapsedTimer clock;
    clock.start();
    QList<int> order;
    QList<qint64> at;
    for (int ms : {60, 20, 40, 0}) {
      QTimer::singleShot(ms, Qt::PreciseTimer, this, [&, ms] {
        order << ms;
        at << clock.elapsed();
      });
    }
    QVERIFY(spin([&] { return order.size() == 4; }));
    QCOMPARE(order, (QList<int>{0, 20, 40, 60}));
    for (int i = 0; i < 4; ++i) QVERIFY2(at[i] >= order[i], qPrintable(QString::number(at[i])));

    // A repeating timer, one stopped from its own slot, and one stopping another.
    QTimer repeating;
    int ticks = 0;
    repeating.setInterval(5);
    connect(&repeating, &QTimer::timeout, this, [&] {
      if (++ticks == 5) repeating.stop();
    });
    QTimer victim;
    int victimTicks = 0;
    victim.setInterval(30);
    connect(&victim, &QTimer::timeout, this, [&] { ++victimTicks; });
    QTimer killer;
    killer.setSingleShot(true);
    killer.setInterval(10);
    connect(&killer, &QTimer::timeout, this, [&] { victim.stop(); });
    repeating.start();
    victim.start();
    killer.start();
    QCOMPARE(QAbstractEventDispatcher::instance()->remainingTime(victim.timerId()) <= 30, true);
    QVERIFY(spin([&] { return ticks == 5; }));
    QTest::qWait(60);
    QCOMPARE(ticks, 5);
    QCOMPARE(victimTicks, 0);
    QVERIFY(!victim.isActive());
  }

  void aTimerIsNotReenteredByANestedLoop() {
    QTimer timer;
    timer.setInterval(2);
    int depth = 0, deepest = 0, fired = 0;
    connect(&timer, &QTimer::timeout, this, [&] {
      ++fired;
      deepest = std::max(deepest, ++depth);
      if (fired == 1) {
        QEventLoop nested;
        QTimer::singleShot(30, &nested, &QEventLoop::quit);
        nested.exec();
      }
      --depth;
    });
    timer.start();
    QVERIFY(spin([&] { return fired >= 3; }));
    QCOMPARE(deepest, 1);
  }

  void otherThreadsWakeTheLoop() {
    // No timer and no socket: only the wake-up can end the wait.
    QEventLoop loop;
    bool called = false;
    std::thread poster([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      QMetaObject::invokeMethod(&loop, [&] {
        called = true;
        loop.quit();
      }, Qt::QueuedConnection);
    });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    guard.start(10000);
    QCOMPARE(loop.exec(), 0);
    poster.join();
    QVERIFY(called);

    // Many posts from several threads, none lost.
    std::atomic<int> posted{0};
    int received = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < 5000; ++i) {
          QMetaObject::invokeMethod(this, [&] { ++received; }, Qt::QueuedConnection);
          ++posted;
        }
      });
    for (auto& t : threads) t.join();
    QVERIFY(spin([&] { return received == 20000; }));
  }

  void manyConnectionsAndLargeWrites() {
    QTcpServer server;
    server.setListenBacklogSize(1024);  // every client connects at once
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // The server echoes; clients send a small line and one large block, so
    // that writers wait for room and their write notifiers come and go.
    connect(&server, &QTcpServer::pendingConnectionAvailable, this, [&] {
      while (QTcpSocket* s = server.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [s] { s->write(s->readAll()); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
    constexpr int kClients = 300;
    const QByteArray big(4 * 1024 * 1024, 'x');
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    std::vector<qint64> echoed(kClients, 0);
    for (int i = 0; i < kClients; ++i) {
      auto c = std::make_unique<QTcpSocket>();
      connect(c.get(), &QTcpSocket::readyRead, this, [&, i, s = c.get()] { echoed[i] += s->readAll().size(); });
      c->connectToHost(QHostAddress::LocalHost, server.serverPort());
      c->write(i % 50 == 0 ? big : QByteArray("hello\n"));
      clients.push_back(std::move(c));
    }
    auto expected = [&](int i) { return i % 50 == 0 ? big.size() : qint64(6); };
    QVERIFY(spin([&] {
      for (int i = 0; i < kClients; ++i)
        if (echoed[i] != expected(i)) return false;
      return true;
    }, 60000));

    // Closing half of them and opening new ones (reusing their descriptor
    // numbers) while the rest keep talking.
    for (int i = 0; i < kClients; i += 2) clients[i]->abort();
    for (int i = 0; i < kClients; i += 2) {
      clients[i] = std::make_unique<QTcpSocket>();
      echoed[i] = 0;
      connect(clients[i].get(), &QTcpSocket::readyRead, this,
              [&, i, s = clients[i].get()] { echoed[i] += s->readAll().size(); });
      clients[i]->connectToHost(QHostAddress::LocalHost, server.serverPort());
    }
    for (int i = 0; i < kClients; ++i) clients[i]->write("again\n");
    QVERIFY(spin([&] {
      for (int i = 0; i < kClients; ++i)
        if (echoed[i] != (i % 2 == 0 ? 6 : expected(i) + 6)) return false;
      return true;
    }, 60000));
  }

  void aPlainFileIsAlwaysReady() {
    // epoll refuses regular files; poll() calls them ready, and so do we.
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write("data");
    file.flush();
    QSocketNotifier notifier(file.handle(), QSocketNotifier::Read);
    int activated = 0;
    connect(&notifier, &QSocketNotifier::activated, this, [&] {
      if (++activated == 3) notifier.setEnabled(false);
    });
    QVERIFY(spin([&] { return activated >= 3; }));
    // Disabled, it is left alone, and the loop can wait again.
    QTest::qWait(20);
    QCOMPARE(activated, 3);
    QElapsedTimer t;
    t.start();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 0);
    QTimer::singleShot(30, this, [] {});
    QVERIFY(spin([&] { return t.elapsed() >= 30; }, 1000));
  }
};

int main(int argc, char* argv[]) {
  QCoreApplication::setEventDispatcher(new EpollDispatcher);
  QCoreApplication app(argc, argv);
  TestEpollDispatcher test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_epoll_dispatcher.moc"
