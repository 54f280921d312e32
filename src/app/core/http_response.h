#pragma once

#include <QByteArray>
#include <QList>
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
  QList<QNetworkReply::RawHeaderPair> headers;

  // The first header of that name (any case), or an empty value.
  QByteArray header(QByteArrayView name) const {
    for (const auto& [key, value] : headers)
      if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
  }
};

}  // namespace velquor
