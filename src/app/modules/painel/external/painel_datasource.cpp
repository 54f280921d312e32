/*
 * Fetches the panel list from the address in the settings store. When a waiter is attached, it
 * hands each answer to it, so the waiter can follow the server's change offers before the JSON is
 * parsed.
 */
#include "painel_datasource.h"

#include "app/modules/painel/external/aguarda_senhas.h"
#include "app/core/http_client.h"
#include "app/shared/json/answer.h"
#include "app/shared/ticket_server.h"

namespace velquor {

QCoro::Task<ResponsePainel> PainelDatasource::buscarSenhas() {
  const QUrl url = co_await ticket_server::storedUrl(*storage_, QStringLiteral("SenhasPainel"));
  const HttpResponse response = co_await http_->get(QNetworkRequest(url));
  if (aguarda_) aguarda_->registrar(url, response);
  co_return ResponsePainel::fromJson(answerObject(response));
}

}  // namespace velquor
