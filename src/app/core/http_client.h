#pragma once

#include "http_response.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>

#include <qcoro/qcorotask.h>

namespace velquor {

// The one HTTP client every data source shares. Connecting (TCP, and TLS for
// HTTPS) is bounded by the connect time-out; once the request is on its way an
// answer is waited for as long as it takes.
class HttpClient : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDefaultConnectTimeoutMs = 30000;
  static constexpr char kJsonContentType[] = "application/json; charset=utf-8";

  explicit HttpClient(int connectTimeoutMs = kDefaultConnectTimeoutMs, QObject* parent = nullptr);

  int connectTimeoutMs() const { return connectTimeoutMs_; }
  QNetworkAccessManager& manager() { return manager_; }

  // Never throw: a failed exchange comes back with status 0 and the error.
  // A positive deadlineMs bounds the whole exchange, as for postJson.
  QCoro::Task<HttpResponse> get(QNetworkRequest request, int deadlineMs = 0);
  // Sends body (JSON text) with the JSON content type. A positive deadlineMs
  // bounds the whole exchange, connecting included, for callers that must not
  // wait for ever on a server that accepts and never answers.
  QCoro::Task<HttpResponse> postJson(QNetworkRequest request, QByteArray body, int deadlineMs = 0);

 private:
  QCoro::Task<HttpResponse> finish(QNetworkReply* reply, int deadlineMs = 0);

  int connectTimeoutMs_;
  QNetworkAccessManager manager_;
};

}  // namespace velquor
