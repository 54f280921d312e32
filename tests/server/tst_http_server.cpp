/*
 * Tests HttpServer's request limits and connection handling over real loopback sockets, using a
 * handler that counts its calls and echoes back the method and path. Before each test, init builds
 * a new server with tight limits (400 ms per request, 600 ms idle, three connections), so timeouts
 * and the connection cap show within seconds. Most tests go through exchange, which writes one
 * whole request and reads until the server closes. The call counter shows whether a refused
 * request ever reached the handler.
 */
#include "server/http_server.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace velquor::server;

// The server's defences, driven over raw sockets so that each rude client can be
// played exactly.
class TestHttpServer : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    calls = 0;
    server = std::make_unique<HttpServer>([this](const HttpRequest& r) {
      ++calls;
      lastBody = r.body;
      // Echoing the method and path lets pipelined tests tell which answer belongs to which
      // request.
      return HttpResponse{200, "text/plain", r.method + ' ' + r.path};
    });
    HttpServer::Limits limits;
    limits.requestDeadlineMs = 400;
    limits.idleTimeoutMs = 600;
    limits.maxConnections = 3;
    server->setLimits(limits);
    QVERIFY(server->listen(QHostAddress::LocalHost, 0));
  }
  void cleanup() { server.reset(); }

  void answersOrRefuses_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<int>("handled");
    // One byte over 64 KiB, the body limit these rows expect when maxBodyBytes is left as it is.
    const QByteArray big(64 * 1024 + 1, 'x');
    QTest::newRow("simple get") << QByteArray("GET /a?x=1 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n")
                                << QByteArray("HTTP/1.1 200") << 1;
    QTest::newRow("post with body") << QByteArray("POST /p HTTP/1.1\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}")
                                    << QByteArray("HTTP/1.1 200") << 1;
    // A body of exactly the limit passes, since only lengths above it are refused.
    QTest::newRow("body of exactly 64 KiB") << QByteArray("POST /p HTTP/1.1\r\nContent-Length: 65536\r\nConnection: close\r\n\r\n") + QByteArray(65536, 'y')
                                            << QByteArray("HTTP/1.1 200") << 1;
    QTest::newRow("body over 64 KiB") << QByteArray("POST /p HTTP/1.1\r\nContent-Length: 65537\r\n\r\n") + big
                                      << QByteArray("HTTP/1.1 413") << 0;
    // A declared length too large for 32 bits is refused from the header alone.
    QTest::newRow("huge declared length") << QByteArray("POST /p HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n")
                                          << QByteArray("HTTP/1.1 413") << 0;
    QTest::newRow("negative length") << QByteArray("POST /p HTTP/1.1\r\nContent-Length: -5\r\n\r\n")
                                     << QByteArray("HTTP/1.1 400") << 0;
    // Chunked bodies are not read; the server asks for a Content-Length with 411.
    QTest::newRow("chunked body") << QByteArray("POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n")
                                  << QByteArray("HTTP/1.1 411") << 0;
    QTest::newRow("garbage line") << QByteArray("HELLO\r\n\r\n") << QByteArray("HTTP/1.1 400") << 0;
    QTest::newRow("bad header") << QByteArray("GET / HTTP/1.1\r\nno colon here\r\n\r\n") << QByteArray("HTTP/1.1 400") << 0;
    // 20000 bytes in one header is too large for the server and gets 431.
    QTest::newRow("headers too large") << QByteArray("GET / HTTP/1.1\r\nX: ") + QByteArray(20000, 'h') + "\r\n\r\n"
                                       << QByteArray("HTTP/1.1 431") << 0;
  }

  void answersOrRefuses() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    QFETCH(int, handled);
    const QByteArray reply = exchange(request);
    QVERIFY2(reply.startsWith(status), reply.left(200).constData());
    QCOMPARE(calls, handled);
    // Every refusal carries a JSON body with CodigoRetorno 0.
    if (!status.endsWith("200")) QVERIFY(reply.contains("\"CodigoRetorno\":0"));
  }

  // The refusal names the limit the server runs with, as readable JSON.
  void oversizedBodyNamesTheConfiguredLimit_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("named");
    // As the rows show, the limit is named in KiB or MiB when it divides evenly, and otherwise in
    // bytes.
    QTest::newRow("64 KiB") << 64 * 1024 << "64 KiB";
    QTest::newRow("2 MiB") << 2 * 1024 * 1024 << "2 MiB";
    QTest::newRow("1000 bytes") << 1000 << "1000 bytes";
  }
  void oversizedBodyNamesTheConfiguredLimit() {
    QFETCH(int, limit);
    QFETCH(QString, named);
    HttpServer::Limits limits = server->limits();
    limits.maxBodyBytes = limit;
    server->setLimits(limits);
    // The declared length alone is refused; the body need not follow.
    const QByteArray reply =
        exchange("POST /p HTTP/1.1\r\nContent-Length: " + QByteArray::number(limit + 1) + "\r\n\r\n");
    QVERIFY2(reply.startsWith("HTTP/1.1 413"), reply.left(200).constData());
    // The body starts after the blank line that ends the headers.
    const QByteArray body = reply.mid(reply.indexOf("\r\n\r\n") + 4);
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    // toInt(-1) makes a missing field fail the comparison instead of reading as 0.
    QCOMPARE(answer.value(u"CodigoRetorno").toInt(-1), 0);
    QCOMPARE(answer.value(u"Mensagem").toString(),
             QStringLiteral("Corpo da requisição grande demais (máximo de %1).").arg(named));
    QCOMPARE(calls, 0);
  }

  void keepAliveServesRequestsInOrder() {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, server->port());
    QVERIFY(s.waitForConnected(2000));
    // Two requests go out in one write. The first has no Content-Length and the second ends right
    // after its 3 body bytes, so the server must split them by length.
    s.write("GET /one HTTP/1.1\r\n\r\nPOST /two HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc");
    QByteArray got;
    QTRY_VERIFY((got += s.readAll()).count("HTTP/1.1 200") == 2);
    QVERIFY(got.indexOf("GET /one") < got.indexOf("POST /two"));
    QCOMPARE(lastBody, QByteArray("abc"));
    // Without Connection: close, the socket stays open after both answers.
    QCOMPARE(s.state(), QAbstractSocket::ConnectedState);
  }

  void slowBodyGetsATimeoutAndNothingChanges() {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, server->port());
    QVERIFY(s.waitForConnected(2000));
    s.write("POST /p HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");  // never finishes
    QByteArray got;
    // The 400 ms deadline ends the half-sent request with 408, and the connection is then closed.
    // The handler never runs, so the partial body never reaches it.
    QTRY_VERIFY_WITH_TIMEOUT((got += s.readAll()).startsWith("HTTP/1.1 408"), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(s.state(), QAbstractSocket::UnconnectedState, 3000);
    QCOMPARE(calls, 0);
  }

  void halfOpenClientsAreDroppedAndOthersServed() {
    // Three silent clients fill the cap; once they are dropped, a real client
    // is served again.
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 3; ++i) {
      silent.push_back(std::make_unique<QTcpSocket>());
      silent.back()->connectToHost(QHostAddress::LocalHost, server->port());
      QVERIFY(silent.back()->waitForConnected(2000));
    }
    // Three silent connections fill maxConnections.
    QTRY_COMPARE(server->openConnections(), 3);
    // A fourth client is answered 503 at once instead of being queued.
    QVERIFY(exchange("GET /x HTTP/1.1\r\nConnection: close\r\n\r\n").startsWith("HTTP/1.1 503"));
    QTRY_COMPARE_WITH_TIMEOUT(server->openConnections(), 0, 4000);
    for (auto& s : silent) QTRY_COMPARE(s->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(exchange("GET /x HTTP/1.1\r\nConnection: close\r\n\r\n").startsWith("HTTP/1.1 200"));
  }

  // A held wait costs the server a few KiB, not a read block: a thousand
  // panels hold one each. Plain sockets on this side, so that only the
  // server's allocations are counted.
  void heldWaitsKeepLittleMemory() {
    // Each deferred Responder is kept, so its connection stays open with the answer pending.
    // HttpResponse::later tells the server that no answer goes out now.
    std::vector<Responder> held;
    HttpServer waits([&](const HttpRequest& r) {
      held.push_back(r.defer());
      return HttpResponse::later();
    });
    QVERIFY(waits.listen(QHostAddress::LocalHost, 0));
    // The request carries browser-like headers, so the measured cost includes what the server
    // keeps of an ordinary wait.
    const QByteArray request = "GET /datasnap/rest/TServerMethods/AguardarSenhas?versao=4503599627370495 HTTP/1.1\r\n"
                               "Host: 127.0.0.1\r\nConnection: keep-alive\r\nUser-Agent: Mozilla/5.0\r\n\r\n";
    std::vector<int> clients;
    auto holdMore = [&](int n) {
      for (int i = 0; i < n; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(waits.port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Any failed socket, failed connect or short send ends the loop with false.
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
            ::send(fd, request.constData(), size_t(request.size()), 0) != request.size())
          return false;
        clients.push_back(fd);
      }
      return true;
    };
    // The first one sets up what every connection shares; it is not counted.
    QVERIFY(holdMore(1));
    QTRY_COMPARE(held.size(), std::size_t(1));
    constexpr int kHeld = 100;
    // uordblks is glibc's count of heap bytes in use. The difference across kHeld waits, divided
    // by kHeld, gives the cost of one wait.
    const auto before = mallinfo2().uordblks;
    QVERIFY(holdMore(kHeld));
    QTRY_COMPARE_WITH_TIMEOUT(held.size(), std::size_t(1 + kHeld), 10000);
    const qint64 each = (qint64(mallinfo2().uordblks) - qint64(before)) / kHeld;
    for (int fd : clients) ::close(fd);
    // For example, 500 KiB more in use after 100 waits gives 5120 bytes each, which is under the 8
    // KiB bound.
    QVERIFY2(each < 8 * 1024, qPrintable(QStringLiteral("%1 bytes on the heap for each held wait").arg(each)));
    // Once the client sockets are closed, the server must release every held connection.
    QTRY_COMPARE(waits.openConnections(), 0);
  }

  // Large answers' bytes are made once and reused while the same answer
  // repeats; any other answer, even one of the same size made afresh at the
  // same address, gets its own bytes.
  void largeAnswersKeepTheirOwnBytes() {
    const QByteArray a(8192, 'a');
    const QByteArray b(8192, 'b');
    int fresh = 0;
    server = std::make_unique<HttpServer>([&](const HttpRequest& r) {
      // Two fixed 8 KiB bodies. /tagged reuses a's bytes with an extra header, so it differs from
      // /a only in its headers.
      HttpResponse res{200, "text/plain", r.path == "/b" ? b : a};
      if (r.path == "/tagged") res.headers = {{"X-Tag", "1"}};
      if (r.path == "/fresh") {
        res.body = QByteArray(8192, 'f');
        // Each /fresh call builds a new body and writes a counter into its first four bytes (1000,
        // 1001, 1002), so bodies of equal size still differ in content.
        res.body.replace(0, 4, QByteArray::number(1000 + fresh++));
      }
      return res;
    });
    QVERIFY(server->listen(QHostAddress::LocalHost, 0));
    const QList<QByteArray> paths{"/a", "/a", "/b", "/tagged", "/a", "/fresh", "/fresh", "/fresh", "/b"};
    QByteArray requests;
    for (const QByteArray& path : paths) requests += "GET " + path + " HTTP/1.1\r\nHost: h\r\n\r\n";
    // The final request closes the connection, so exchange returns once all ten answers are out.
    requests += "GET /a HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
    QByteArray got = exchange(requests);
    int freshSeen = 0;
    // Answers are cut off one at a time: the headers up to the blank line, then exactly 8192 body
    // bytes, for the nine paths and then the closing /a.
    for (qsizetype i = 0; i <= paths.size(); ++i) {
      const QByteArray path = i < paths.size() ? paths[i] : QByteArray("/a");
      const qsizetype end = got.indexOf("\r\n\r\n");
      QVERIFY2(end > 0, qPrintable(QStringLiteral("answer %1 missing").arg(i)));
      const QByteArray head = got.left(end);
      const QByteArray body = got.mid(end + 4, 8192);
      got.remove(0, end + 4 + 8192);
      QVERIFY(head.startsWith("HTTP/1.1 200 OK"));
      QVERIFY(head.contains("Content-Length: 8192"));
      QCOMPARE(head.contains("X-Tag: 1"), path == "/tagged");
      // Only the last answer carries Connection: close.
      QCOMPARE(head.contains("Connection: close"), i == paths.size());
      QByteArray expected = path == "/b" ? b : a;
      if (path == "/fresh") {
        expected = QByteArray(8192, 'f');
        expected.replace(0, 4, QByteArray::number(1000 + freshSeen++));
      }
      QCOMPARE(body, expected);
    }
    // Nothing may follow the ten answers.
    QVERIFY(got.isEmpty());
  }

 private:
  // Sends one request and reads until the server closes the connection.
  QByteArray exchange(const QByteArray& request) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, server->port());
    // This text cannot start with a status line, so the callers' startsWith checks fail on it.
    if (!s.waitForConnected(2000)) return "no connection";
    s.write(request);
    QByteArray got;
    QElapsedTimer t;
    t.start();
    // Reads in 5 ms steps until the server closes or 3 s pass. The last readAll collects bytes
    // that arrived together with the close.
    while (t.elapsed() < 3000 && s.state() == QAbstractSocket::ConnectedState) {
      QTest::qWait(5);
      got += s.readAll();
    }
    return got + s.readAll();
  }

  std::unique_ptr<HttpServer> server;
  int calls = 0;
  QByteArray lastBody;
};

QTEST_GUILESS_MAIN(TestHttpServer)
#include "tst_http_server.moc"
