#include "http_client.h"

#include <QCoroNetworkReply>
#include <QTimer>

#include <memory>

namespace velquor {

namespace {
struct DeleteLater {
  void operator()(QObject* o) const { o->deleteLater(); }
};
}  // namespace

HttpClient::HttpClient(int connectTimeoutMs, QObject* parent)
    : QObject(parent), connectTimeoutMs_(connectTimeoutMs) {
  // No transfer time-out: a slow answer is waited for; only connecting is bounded.
  manager_.setTransferTimeout(0);
  // A redirect is an answer like any other that is not 200: following it would
  // send a call again, body and all, wherever the Location points.
  manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QCoro::Task<HttpResponse> HttpClient::get(QNetworkRequest request, int deadlineMs) {
  co_return co_await finish(manager_.get(request), deadlineMs);
}

QCoro::Task<HttpResponse> HttpClient::postJson(QNetworkRequest request, QByteArray body, int deadlineMs) {
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(kJsonContentType));
  co_return co_await finish(manager_.post(request, body), deadlineMs);
}

QCoro::Task<HttpResponse> HttpClient::finish(QNetworkReply* raw, int deadlineMs) {
  // Released on every path, also when this coroutine is abandoned.
  std::unique_ptr<QNetworkReply, DeleteLater> reply(raw);

  // The clock runs only while a socket is connecting: a request waiting for a
  // free connection to the same host, or for a slow answer, is not cut short.
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  timer->setInterval(connectTimeoutMs_);
  bool timedOut = false;
  QObject::connect(timer.get(), &QTimer::timeout, raw, [raw, &timedOut]() {
    timedOut = true;
    raw->abort();
  });
  QTimer* t = timer.get();
  QObject::connect(raw, &QNetworkReply::socketStartedConnecting, t, [t]() { t->start(); });
  QObject::connect(raw, &QNetworkReply::requestSent, t, &QTimer::stop);
  QObject::connect(raw, &QNetworkReply::metaDataChanged, t, &QTimer::stop);

  // This one runs from the start and stops for nothing.
  std::unique_ptr<QTimer> deadline;
  bool deadlinePassed = false;
  if (deadlineMs > 0) {
    deadline = std::make_unique<QTimer>();
    deadline->setSingleShot(true);
    QObject::connect(deadline.get(), &QTimer::timeout, raw, [raw, &deadlinePassed]() {
      deadlinePassed = true;
      raw->abort();
    });
    deadline->start(deadlineMs);
  }

  co_await raw;
  timer.reset();
  deadline.reset();

  HttpResponse out;
  out.error = raw->error();
  out.connectTimedOut = timedOut;
  const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  out.status = status.isValid() ? status.toInt() : 0;
  out.contentType = raw->rawHeader("Content-Type");
  out.headers = raw->rawHeaderPairs();
  if (raw->isOpen()) out.body = raw->readAll();
  if (deadlinePassed)
    out.errorText = QStringLiteral("no complete answer within %1 ms").arg(deadlineMs);
  else if (timedOut)
    out.errorText = QStringLiteral("no connection within %1 ms").arg(connectTimeoutMs_);
  else if (out.error != QNetworkReply::NoError)
    out.errorText = raw->errorString();
  co_return out;
}

}  // namespace velquor
