/*
 * Serves scripted HTTP answers on a loopback port for tests. Every request, whatever its path,
 * reaches serve through the missing handler. serve counts the request, records it when asked to,
 * and takes the answer from the queue first, else from the handler, else from the fallback. The
 * answer is written at once or after its delay through a responder kept alive in a shared pointer,
 * or the open connections are dropped instead. closedLocalPort gives a loopback port on which
 * nothing listens.
 */
#include "fake_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {
// Turns the request method into the text kept in SeenRequest; any method not listed becomes OTHER.
QByteArray methodName(QHttpServerRequest::Method m) {
  switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
  }
}
}  // namespace

FakeServer::FakeServer(QObject* parent) : QObject(parent) {
  // No routes: every request comes here, whatever its path.
  http_.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    serve(request, std::move(responder));
  });
}

bool FakeServer::start() {
  // Port 0 lets the system pick a free port; listen returns 0 when it fails, which start reports
  // as false.
  port_ = http_.listen(QHostAddress::LocalHost, 0);
  return port_ != 0;
}

bool FakeServer::startTls(const QSslCertificate& certificate, const QSslKey& key) {
  // The TLS setup has to come before listen, so that the listening socket serves HTTPS.
  http_.sslSetup(certificate, key);
  return start();
}

void FakeServer::dropConnections() {
  // The server's connections are children of its listening sockets.
  for (QTcpServer* listener : http_.servers())
    for (QTcpSocket* socket : listener->findChildren<QTcpSocket*>()) socket->abort();
}

void FakeServer::serve(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
  SeenRequest seen{methodName(request.method()), request.url().path(), request.body(),
                   request.value("Content-Type")};
  ++count_;
  if (keep_) requests_.append(seen);

  FakeAnswer answer;
  if (!queue_.empty()) {
    answer = std::move(queue_.front());
    queue_.pop_front();
  } else if (handler_) {
    answer = handler_(seen);
  } else {
    answer = fallback_;
  }

  // The responder can only be moved, and serve returns before a delayed answer fires, so it goes
  // into a shared pointer that the lambda can copy and keep alive.
  auto kept = std::make_shared<QHttpServerResponder>(std::move(responder));
  auto respond = [this, kept, answer]() {
    // A close answer writes nothing: aborting the sockets leaves the client with a dropped
    // connection.
    if (answer.close) {
      dropConnections();
      return;
    }
    kept->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer.status));
    if (!answer.contentType.isNull()) kept->writeHeader("Content-Type", answer.contentType);
    if (!answer.location.isEmpty()) kept->writeHeader("Location", answer.location);
    // Content-Length is always sent, so an empty body goes out with length 0.
    kept->writeHeader("Content-Length", QByteArray::number(answer.body.size()));
    kept->writeBody(answer.body);
  };
  // The timer uses this object as its context, so a pending answer is dropped if the server is
  // destroyed first.
  if (answer.delayMs > 0)
    QTimer::singleShot(answer.delayMs, this, respond);
  else
    respond();
}

quint16 closedLocalPort() {
  // Listening on port 0 and closing at once yields a port the system had free, on which nothing
  // listens after close.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}
