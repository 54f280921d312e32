#include "http_server.h"

#include "app/core/logging.h"
#include "app/shared/models/mensagem.h"

#include <QDebug>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace velquor::server {

QByteArray statusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
  }
}

bool Responder::send(const HttpResponse& response) {
  if (!send_) return false;
  const auto send = std::exchange(send_, nullptr);
  return send(response);
}

namespace {

constexpr qsizetype kMaxDrainBytes = 1024 * 1024;

// The same shape as every answer of the ticket server, so clients and people
// reading traffic see one clear message.
QByteArray errorBody(const QString& message) { return Mensagem{0, message}.toJson().serialize(); }

// "64 KiB", "1 MiB" or "1000 bytes": the limit as an operator configured it.
QString sizeText(qsizetype bytes) {
  if (bytes > 0 && bytes % (1024 * 1024) == 0) return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
  if (bytes > 0 && bytes % 1024 == 0) return QStringLiteral("%1 KiB").arg(bytes / 1024);
  return QStringLiteral("%1 bytes").arg(bytes);
}

}  // namespace

// One client connection: reads requests one after another (keep-alive), answers
// each in order and closes on any protocol error.
class HttpServer::Connection : public QObject {
 public:
  Connection(HttpServer& server, QTcpSocket* socket)
      : QObject(socket), server_(server), socket_(socket) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
      if (buffer_.isEmpty() && !inRequest_) {
        socket_->abort();  // idle keep-alive connection
      } else {
        fail(408, QStringLiteral("Tempo esgotado esperando a requisição."));
      }
    });
    connect(socket_, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
    deadline_.start(server_.limits_.idleTimeoutMs);
  }

 private:
  void onReadyRead() {
    if (closing_) {
      drain_ -= socket_->readAll().size();
      if (drain_ <= 0) socket_->disconnectFromHost();
      return;
    }
    // All that is there in one read takes the socket's block itself rather
    // than a copy of it, so an idle connection keeps no read block behind.
    buffer_.append(socket_->read(socket_->bytesAvailable()));
    // Answers go out in order: what follows a deferred request waits for it,
    // within the header limit.
    if (deferred_) {
      if (buffer_.size() > server_.limits_.maxHeaderBytes + server_.limits_.maxBodyBytes) socket_->abort();
      return;
    }
    parseAll();
  }

  void parseAll() {
    while (!closing_ && !deferred_ && parseOne()) {
    }
  }

  // True when a whole request was handled and more may follow in the buffer.
  bool parseOne() {
    if (buffer_.isEmpty()) return false;
    HttpRequest req;
    bool keepAlive = false;
    if (parseRequest(req, keepAlive) != Parsed::Complete) return false;
    return respond(req, keepAlive);
  }

  enum class Parsed { Incomplete, Refused, Complete };

  // Takes one request off the front of the buffer, within the limits. Refused:
  // the connection is already closing with the error answer.
  Parsed parseRequest(HttpRequest& req, bool& keepAlive) {
    const HttpServer::Limits& limits = server_.limits_;
    if (!inRequest_) {
      inRequest_ = true;
      deadline_.start(limits.requestDeadlineMs);
    }
    const qsizetype headerEnd = buffer_.indexOf("\r\n\r\n");
    if (headerEnd < 0 && buffer_.size() <= limits.maxHeaderBytes) return Parsed::Incomplete;
    if (headerEnd < 0 || headerEnd > limits.maxHeaderBytes)
      return refuse(431, QStringLiteral("Cabeçalhos grandes demais."));

    req.peer = socket_->peerAddress().toString();
    const QList<QByteArray> lines = buffer_.left(headerEnd).split('\n');
    const QList<QByteArray> start = lines.first().trimmed().split(' ');
    if (start.size() != 3 || !start[2].startsWith("HTTP/1."))
      return refuse(400, QStringLiteral("Linha de requisição inválida."));
    req.method = start[0];
    const QByteArray target = start[1];
    const qsizetype q = target.indexOf('?');
    req.path = q < 0 ? target : target.left(q);
    req.query = q < 0 ? QByteArray() : target.mid(q + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) return refuse(400, QStringLiteral("Cabeçalho inválido."));
      req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    if (req.headers.contains("transfer-encoding"))
      return refuse(411, QStringLiteral("Envie o corpo com Content-Length."));
    qsizetype length = 0;
    if (req.headers.contains("content-length")) {
      bool ok = false;
      length = req.headers.value("content-length").toLongLong(&ok);
      if (!ok || length < 0) return refuse(400, QStringLiteral("Content-Length inválido."));
    }
    if (length > limits.maxBodyBytes) {
      // Read and drop a moderately oversized body before closing, so that the
      // client is still listening when the refusal arrives.
      const qsizetype arrived = buffer_.size() - (headerEnd + 4);
      drain_ = length <= kMaxDrainBytes ? length - arrived : 0;
      return refuse(413, QStringLiteral("Corpo da requisição grande demais (máximo de %1).")
                             .arg(sizeText(limits.maxBodyBytes)));
    }
    const qsizetype total = headerEnd + 4 + length;
    if (buffer_.size() < total) return Parsed::Incomplete;  // the body is still arriving
    req.body = buffer_.mid(headerEnd + 4, length);
    buffer_.remove(0, total);
    // An emptied buffer still holds the socket's whole read block (16 KiB); a
    // thousand connections holding a wait would keep them all.
    if (buffer_.isEmpty()) buffer_ = QByteArray();
    inRequest_ = false;

    const QByteArray connection = req.headers.value("connection").toLower();
    keepAlive = start[2] == "HTTP/1.0" ? connection == "keep-alive" : connection != "close";
    return Parsed::Complete;
  }

  Parsed refuse(int status, const QString& message) {
    fail(status, message);
    return Parsed::Refused;
  }

  // Answers one parsed request; true when the connection stays open for more.
  bool respond(HttpRequest& req, bool keepAlive) {
    HttpResponse res;
    // Shared, so that a copy of the request kept past the handler's return
    // cannot reach into this frame.
    const auto tookOver = std::make_shared<bool>(false);
    req.defer = [this, keepAlive, tookOver] {
      *tookOver = true;
      return Responder([self = QPointer<Connection>(this), keepAlive](const HttpResponse& later) {
        if (!self || self->closing_) return false;
        self->finishDeferred(later, keepAlive);
        return true;
      });
    };
    try {
      res = server_.handler_(req);
    } catch (const std::exception& e) {
      qCWarning(lcServer).noquote() << "server: handler failed:" << e.what();
      res = {500, "application/json; charset=utf-8", errorBody(QStringLiteral("Erro interno do servidor."))};
    }
    if (res.deferred && *tookOver) {
      // The handler answers in its own time; no request deadline meanwhile,
      // a client that goes away simply drops the connection.
      deferred_ = true;
      deadline_.stop();
      return false;
    }
    // Deferred without taking the request over: nobody would ever answer it.
    if (res.deferred) res = {500, "application/json; charset=utf-8", errorBody(QStringLiteral("Erro interno do servidor."))};
    return afterWrite(res, keepAlive);
  }

  void finishDeferred(const HttpResponse& res, bool keepAlive) {
    deferred_ = false;
    // Requests that arrived behind it are taken from the event loop, not from
    // inside whoever answered it.
    if (afterWrite(res, keepAlive) && !buffer_.isEmpty())
      QMetaObject::invokeMethod(this, [this] { parseAll(); }, Qt::QueuedConnection);
  }

  bool afterWrite(const HttpResponse& res, bool keepAlive) {
    write(res, keepAlive);
    if (!keepAlive) {
      closeAfterWrite();
      return false;
    }
    deadline_.start(buffer_.isEmpty() ? server_.limits_.idleTimeoutMs : server_.limits_.requestDeadlineMs);
    return true;
  }

  void write(const HttpResponse& res, bool keepAlive) {
    socket_->write(server_.wire(res, keepAlive));
    // Sent now rather than at the next pass of the loop: an answer mostly
    // fits the socket's buffer, and waiting for room costs two more calls.
    socket_->flush();
  }

  void fail(int status, const QString& message) {
    write({status, "application/json; charset=utf-8", errorBody(message)}, false);
    closeAfterWrite();
  }

  void closeAfterWrite() {
    closing_ = true;
    buffer_.clear();
    deadline_.stop();
    if (drain_ <= 0) socket_->disconnectFromHost();
    // A peer that never reads must not keep the socket alive.
    QTimer::singleShot(server_.limits_.requestDeadlineMs, socket_, [s = socket_] { s->abort(); });
  }

  HttpServer& server_;
  QTcpSocket* socket_;
  QByteArray buffer_;
  QTimer deadline_;
  qsizetype drain_ = 0;  // bytes of a refused body still to read and drop
  bool inRequest_ = false;
  bool closing_ = false;
  bool deferred_ = false;  // a request is waiting for its answer
};

QByteArray HttpServer::wire(const HttpResponse& res, bool keepAlive) {
  // The same large answer (the panel list) goes to every panel until it
  // changes: its bytes are made once and shared by every socket's queue. The
  // kept copy holds on to the body, so the same address means the same body.
  const bool large = res.body.size() >= kSharedWireBytes;
  Wire& kept = wires_[keepAlive ? 1 : 0];
  if (large && kept.body.constData() == res.body.constData() && kept.body.size() == res.body.size() &&
      kept.status == res.status && kept.contentType == res.contentType && kept.headers == res.headers)
    return kept.bytes;
  QByteArray out;
  out.reserve(256 + res.body.size());
  out += "HTTP/1.1 " + QByteArray::number(res.status) + ' ' + statusText(res.status) + "\r\n";
  out += "Content-Type: " + res.contentType + "\r\n";
  out += "Content-Length: " + QByteArray::number(res.body.size()) + "\r\n";
  for (const auto& [name, value] : res.headers) out += name + ": " + value + "\r\n";
  out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  out += res.body;
  if (large) kept = {res.body, res.status, res.contentType, res.headers, out};
  return out;
}

HttpServer::HttpServer(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

HttpServer::~HttpServer() = default;

void HttpServer::setTls(const QSslConfiguration& tls) { tls_ = tls; }

bool HttpServer::listen(const QHostAddress& address, quint16 port) {
  if (tls_) {
    auto ssl = std::make_unique<QSslServer>();
    ssl->setSslConfiguration(*tls_);
    ssl->setHandshakeTimeout(limits_.requestDeadlineMs);
    connect(ssl.get(), &QSslServer::errorOccurred, this, [](QSslSocket* s, QAbstractSocket::SocketError) {
      s->abort();
    });
    server_ = std::move(ssl);
  } else {
    server_ = std::make_unique<QTcpServer>();
  }
  // Many panels may connect at once after a restart of the server.
  server_->setListenBacklogSize(1024);
  server_->setMaxPendingConnections(1024);
  connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* s = server_->nextPendingConnection()) accept(s);
  });
  return server_->listen(address, port);
}

quint16 HttpServer::port() const { return server_ ? server_->serverPort() : 0; }

QString HttpServer::errorString() const { return server_ ? server_->errorString() : QString(); }

void HttpServer::accept(QTcpSocket* socket) {
  if (connections_ >= limits_.maxConnections) {
    socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(1000, socket, &QTcpSocket::abort);
    return;
  }
  ++connections_;
  connect(socket, &QObject::destroyed, this, [this] { --connections_; });
  new Connection(*this, socket);
}

}  // namespace velquor::server
