#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace velquor::server {

struct HttpResponse;

// Answers one request later, once. Sending after the client has gone, or a
// second time, does nothing.
class Responder {
 public:
  Responder() = default;
  explicit Responder(std::function<bool(const HttpResponse&)> send) : send_(std::move(send)) {}
  // False when nothing was sent: the client is gone or it was answered already.
  bool send(const HttpResponse& response);
  bool pending() const { return static_cast<bool>(send_); }

 private:
  std::function<bool(const HttpResponse&)> send_;
};

struct HttpRequest {
  QByteArray method;
  QByteArray path;  // without the query part
  QByteArray query;
  QHash<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
  QString peer;
  // Takes the request over: the handler returns HttpResponse::later() and
  // answers through the responder. Requests behind it on the connection wait.
  std::function<Responder()> defer;
};

struct HttpResponse {
  HttpResponse() = default;
  HttpResponse(int s, QByteArray type, QByteArray b) : status(s), contentType(std::move(type)), body(std::move(b)) {}

  int status = 200;
  QByteArray contentType = "application/json; charset=utf-8";
  QByteArray body;
  QList<std::pair<QByteArray, QByteArray>> headers;  // beside the standard ones
  bool deferred = false;

  static HttpResponse later() {
    HttpResponse r;
    r.deferred = true;
    return r;
  }
};

// A small HTTP/1.1 server with hard limits, so that a slow, half-open or rude
// client can neither block it nor make it hold much memory: bounded headers and
// bodies, a deadline for every request, an idle time-out and a connection cap.
class HttpServer : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  struct Limits {
    int maxHeaderBytes = 16 * 1024;
    int maxBodyBytes = 64 * 1024;
    int requestDeadlineMs = 10000;  // from the first byte of a request to its end
    int idleTimeoutMs = 30000;      // keep-alive connection without a request
    int maxConnections = 4096;
  };

  explicit HttpServer(Handler handler, QObject* parent = nullptr);
  ~HttpServer() override;

  void setLimits(const Limits& limits) { limits_ = limits; }
  const Limits& limits() const { return limits_; }
  // TLS on every connection (the certificate and key must be set).
  void setTls(const QSslConfiguration& tls);

  bool listen(const QHostAddress& address, quint16 port);
  quint16 port() const;
  QString errorString() const;
  int openConnections() const { return connections_; }

 private:
  class Connection;
  void accept(QTcpSocket* socket);

  Handler handler_;
  Limits limits_;
  std::unique_ptr<QTcpServer> server_;
  std::optional<QSslConfiguration> tls_;
  int connections_ = 0;

  // An answer's bytes on the wire; the last large one of each connection kind is kept.
  QByteArray wire(const HttpResponse& res, bool keepAlive);
  static constexpr qsizetype kSharedWireBytes = 4096;
  struct Wire {
    QByteArray body;
    int status = 0;
    QByteArray contentType;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray bytes;
  };
  Wire wires_[2];
};

QByteArray statusText(int status);

}  // namespace velquor::server
