#pragma once

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace velquor {

class ILocalStorage;

// Addresses of the ticket server's operations: "http://" + ip + ":" + porta +
// the operation's path, joined as typed, without trimming or encoding.
namespace ticket_server {

inline constexpr char kPathPrefix[] = "/datasnap/rest/TServerMethods/";

// Throws HttpError when the joined text is not a usable address, so that
// nothing is sent to whatever a tolerant parser would make of it.
QUrl url(const QString& ip, const QString& porta, const QString& operation);

// Reads "ip", then "porta", anew for every request.
QCoro::Task<QUrl> storedUrl(ILocalStorage& storage, QString operation);

}  // namespace ticket_server
}  // namespace velquor
