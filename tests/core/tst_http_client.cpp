/*
 * Checks HttpClient's time limits and its cleanup. A connect timeout abandons a connection that
 * never completes, while a slow answer from a connected server is still awaited. A whole-exchange
 * deadline cuts off an answer that keeps trickling in. Each test runs its coroutine to completion
 * with QCoro::waitFor. Several tests also flush deferred deletes and expect no QNetworkReply left
 * as a child of the client's manager.
 */
#include "app/core/http_client.h"
#include "support/fake_server.h"

#include <QCoroTask>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

using namespace velquor;

namespace {

// A listener whose accept queue is full and never drained: the kernel drops
// further connection attempts, so connecting hangs until someone gives up.
class HangingListener {
 public:
  // Backlog zero and paused accepting, so the filler connections occupy the queue and later
  // attempts get no answer.
  bool start() {
    server_.setListenBacklogSize(0);
    if (!server_.listen(QHostAddress::LocalHost, 0)) return false;
    server_.pauseAccepting();
    for (int i = 0; i < 3; ++i) {
      fillers_.push_back(std::make_unique<QTcpSocket>());
      fillers_.back()->connectToHost(QHostAddress::LocalHost, server_.serverPort());
    }
    // Give the fillers time to take the queue's places.
    QTest::qWait(100);
    return true;
  }
  quint16 port() const { return server_.serverPort(); }

 private:
  QTcpServer server_;
  std::vector<std::unique_ptr<QTcpSocket>> fillers_;
};

// Replies deleted with deleteLater stay children of the manager until deferred deletes are
// flushed, so the leak checks call this first.
void releaseDeferred() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

QNetworkRequest to(quint16 port, const char* path = "/x") {
  return QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path))));
}

}  // namespace

class TestHttpClient : public QObject {
  Q_OBJECT

 private slots:
  void connectingLongerThanTheTimeOutIsAbandoned() {
    HangingListener listener;
    QVERIFY(listener.start());
    // A 300 ms connect timeout.
    HttpClient client(300);
    const HttpResponse r = QCoro::waitFor(client.get(to(listener.port())));
    QVERIFY(r.connectTimedOut);
    QCOMPARE(r.status, 0);
    QVERIFY(r.error != QNetworkReply::NoError);
    releaseDeferred();
    QVERIFY(client.manager().findChildren<QNetworkReply*>().isEmpty());
  }

  void aSlowAnswerIsWaitedForPastTheConnectTimeOut() {
    FakeServer server;
    QVERIFY(server.start());
    // The answer is delayed well past the client's 150 ms connect timeout, yet must still arrive,
    // because that timeout covers only connecting.
    server.enqueue({200, R"({"late":true})", "application/json", 900});
    HttpClient client(150);
    const HttpResponse r = QCoro::waitFor(client.get(to(server.port())));
    QVERIFY(!r.connectTimedOut);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QByteArray(R"({"late":true})"));
    QCOMPARE(r.contentType, QByteArray("application/json"));
  }

  // The deadline bounds the whole exchange, not the silence between bytes: an
  // answer that keeps trickling in is cut off all the same.
  void aDeadlineEndsAnAnswerThatTricklesIn() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTimer drip;
    drip.setInterval(50);
    // A QPointer, so the drip timer stops writing once the socket is gone.
    QPointer<QTcpSocket> peer;
    connect(&server, &QTcpServer::newConnection, this, [&] {
      peer = server.nextPendingConnection();
      connect(peer, &QTcpSocket::readyRead, peer, [&] {
        peer->readAll();
        // Later reads from the client must not resend headers or restart the drip.
        if (drip.isActive()) return;
        // Headers promise 200 body bytes, but one space every 50 ms would take 10 s, so the 400 ms
        // deadline comes first.
        peer->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 200\r\n\r\n");
        drip.start();
      });
    });
    connect(&drip, &QTimer::timeout, this, [&] {
      if (peer) peer->write(" ");
    });
    HttpClient client;
    // The third argument is the whole-exchange deadline in milliseconds.
    const HttpResponse r = QCoro::waitFor(client.postJson(to(server.serverPort()), "{}", 400));
    QVERIFY(drip.isActive());  // it was still coming when the deadline came
    QVERIFY(r.error != QNetworkReply::NoError);
    QCOMPARE(r.errorText, QStringLiteral("no complete answer within 400 ms"));
    releaseDeferred();
    QVERIFY(client.manager().findChildren<QNetworkReply*>().isEmpty());
  }

  void postSendsTheJsonTextWithTheJsonContentType() {
    FakeServer server;
    QVERIFY(server.start());
    server.enqueue(FakeServer::json("{}", 201));
    HttpClient client;
    const HttpResponse r = QCoro::waitFor(client.postJson(to(server.port(), "/p"), R"({"b":1,"a":2})"));
    QCOMPARE(r.status, 201);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests()[0].method, QByteArray("POST"));
    QCOMPARE(server.requests()[0].path, QStringLiteral("/p"));
    QCOMPARE(server.requests()[0].body, QByteArray(R"({"b":1,"a":2})"));
    QCOMPARE(server.requests()[0].contentType, QByteArray("application/json; charset=utf-8"));
  }

  void everyReplyIsReleased_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("answered") << 0;
    QTest::newRow("refused") << 1;
    QTest::newRow("closed without answer") << 2;
  }
  void everyReplyIsReleased() {
    QFETCH(int, kind);
    FakeServer server;
    QVERIFY(server.start());
    // The last field is true only for kind 2, where the connection closes without an answer.
    server.setFallback(FakeAnswer{200, "{}", "application/json", 0, kind == 2});
    // The "refused" row points at another port instead of the fake server's.
    const quint16 port = kind == 1 ? closedLocalPort() : server.port();
    HttpClient client;
    // Five requests per kind, so any reply not released would show up in the check below.
    for (int i = 0; i < 5; ++i) {
      const HttpResponse r = QCoro::waitFor(client.get(to(port)));
      QCOMPARE(r.status, kind == 0 ? 200 : 0);
    }
    releaseDeferred();
    QVERIFY(client.manager().findChildren<QNetworkReply*>().isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
