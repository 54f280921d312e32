#pragma once

#include <QByteArray>
#include <QHttpServer>
#include <QMetaType>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <deque>
#include <functional>

// How the fake server answers one request.
struct FakeAnswer {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";  // a null array sends no Content-Type at all
  int delayMs = 0;      // answer this much later
  bool close = false;   // drop the open connections instead of answering
  QByteArray location{};  // sent as the Location header when set
};

Q_DECLARE_METATYPE(FakeAnswer)

// What the fake server received.
struct SeenRequest {
  QByteArray method;
  QString path;
  QByteArray body;
  QByteArray contentType;
};

// A real HTTP(S) server on 127.0.0.1 and a free port, scripted per request:
// queued answers are used in arrival order, then the handler, then the fallback.
class FakeServer : public QObject {
  Q_OBJECT

 public:
  explicit FakeServer(QObject* parent = nullptr);

  bool start();
  bool startTls(const QSslCertificate& certificate, const QSslKey& key);

  QString ip() const { return QStringLiteral("127.0.0.1"); }
  quint16 port() const { return port_; }
  QString portText() const { return QString::number(port_); }
  QString httpsBase() const { return QStringLiteral("https://127.0.0.1:%1").arg(port_); }

  void enqueue(FakeAnswer answer) { queue_.push_back(std::move(answer)); }
  void setHandler(std::function<FakeAnswer(const SeenRequest&)> handler) { handler_ = std::move(handler); }
  void setFallback(FakeAnswer answer) { fallback_ = std::move(answer); }

  const QList<SeenRequest>& requests() const { return requests_; }
  qsizetype requestCount() const { return count_; }
  // Long runs count requests without keeping them, so the fixture's memory stays flat.
  void setKeepRequests(bool keep) { keep_ = keep; }

  // A JSON answer with status 200.
  static FakeAnswer json(QByteArray body, int status = 200) { return FakeAnswer{status, std::move(body)}; }

 private:
  void serve(const QHttpServerRequest& request, QHttpServerResponder&& responder);
  void dropConnections();

  QHttpServer http_;
  quint16 port_ = 0;
  std::deque<FakeAnswer> queue_;
  std::function<FakeAnswer(const SeenRequest&)> handler_;
  FakeAnswer fallback_{404, "{}"};
  QList<SeenRequest> requests_;
  qsizetype count_ = 0;
  bool keep_ = true;
};

// A port on 127.0.0.1 where nothing listens: connecting is refused at once.
quint16 closedLocalPort();
