#include "ticket_server.h"

#include "app/shared/errors/http_error.h"
#include "app/shared/localstorage/local_storage_interface.h"

namespace velquor::ticket_server {

QUrl url(const QString& ip, const QString& porta, const QString& operation) {
  const QString text = QStringLiteral("http://") + ip + QLatin1Char(':') + porta + QLatin1String(kPathPrefix) + operation;
  // An address typed with a scheme or a slash leaves no port where one belongs.
  const QUrl u(text, QUrl::StrictMode);
  if (!u.isValid() || u.host().isEmpty() || u.port() < 0)
    throw HttpError(QStringLiteral("not a usable address: \"%1\"").arg(text));
  return u;
}

QCoro::Task<QUrl> storedUrl(ILocalStorage& storage, QString operation) {
  const QString ip = co_await storage.get(QStringLiteral("ip"));
  const QString porta = co_await storage.get(QStringLiteral("porta"));
  co_return url(ip, porta, operation);
}

}  // namespace velquor::ticket_server
