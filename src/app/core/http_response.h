#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

namespace velquor {

// What came back for one request, whatever it was.
struct HttpResponse {
  int status = 0;  // 0 when no HTTP answer arrived
  QByteArray contentType;
  QByteArray body;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QString errorText;
  bool connectTimedOut = false;
};

}  // namespace velquor
