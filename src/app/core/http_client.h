#pragma once

#include <QNetworkAccessManager>
#include <QObject>

namespace velquor {

// The one HTTP client every data source shares.
class HttpClient : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDefaultConnectTimeoutMs = 30000;

  explicit HttpClient(int connectTimeoutMs = kDefaultConnectTimeoutMs, QObject* parent = nullptr);

  int connectTimeoutMs() const { return connectTimeoutMs_; }
  QNetworkAccessManager& manager() { return manager_; }

 private:
  int connectTimeoutMs_;
  QNetworkAccessManager manager_;
};

}  // namespace velquor
