/*
 * Builds the ConfiguracoesSenhaPainel address from the ip and port as given and performs a GET
 * through the shared HttpClient. The answer object is parsed into a ResponseConfig, and a failure
 * anywhere propagates as an exception.
 */
#include "config_datasource.h"

#include "app/core/http_client.h"
#include "app/shared/json/answer.h"
#include "app/shared/ticket_server.h"

namespace velquor {

QCoro::Task<ResponseConfig> ConfigDatasource::getConfig(QString ip, QString porta) {
  const QUrl url = ticket_server::url(ip, porta, QStringLiteral("ConfiguracoesSenhaPainel"));
  const HttpResponse response = co_await http_->get(QNetworkRequest(url));
  co_return ResponseConfig::fromJson(answerObject(response));
}

}  // namespace velquor
