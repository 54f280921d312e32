/*
 * Talks HTTP to the ticket server for the keypad. Each call first resolves its endpoint's URL from
 * local storage, then either posts a JSON body or issues a GET. The answer object is then parsed
 * into a Mensagem or a ResponseTeclado. Only addSenha logs the raw answer.
 */
#include "teclado_datasource.h"

#include "app/core/http_client.h"
#include "app/core/logging.h"
#include "app/shared/json/answer.h"
#include "app/shared/ticket_server.h"

#include <QDebug>

namespace velquor {

QCoro::Task<Mensagem> TecladoDatasource::addSenha(QString senha, qint64 catalogoId) {
  // Looked up at each call rather than kept, so an address changed in storage applies to the next
  // request.
  const QUrl url = co_await ticket_server::storedUrl(*storage_, QStringLiteral("lancarsenhapainel"));
  Json body = Json::object();
  body.insert(QStringLiteral("SenhaPainel"), senha);
  body.insert(QStringLiteral("CatalogoId"), catalogoId);
  const HttpResponse response = co_await http_->postJson(QNetworkRequest(url), body.serialize());
  // The attendant's support reads the server's answer to a call on the console.
  qCInfo(lcHttp).noquote() << "lancarsenhapainel answered" << response.status << response.body;
  co_return Mensagem::fromJson(answerObject(response));
}

QCoro::Task<Mensagem> TecladoDatasource::removeSenha(qint64 senhaPainelId) {
  const QUrl url = co_await ticket_server::storedUrl(*storage_, QStringLiteral("retirarsenhapainel"));
  Json body = Json::object();
  body.insert(QStringLiteral("SenhaPainelId"), senhaPainelId);
  const HttpResponse response = co_await http_->postJson(QNetworkRequest(url), body.serialize());
  // No logging here, unlike addSenha; only the parsed message reaches the caller.
  co_return Mensagem::fromJson(answerObject(response));
}

QCoro::Task<ResponseTeclado> TecladoDatasource::buscarHistorico(int quantidade) {
  // The count goes in the path: a quantidade of 10 asks for HistoricoSenhasPainel/10.
  const QUrl url = co_await ticket_server::storedUrl(
      *storage_, QStringLiteral("HistoricoSenhasPainel/") + QString::number(quantidade));
  const HttpResponse response = co_await http_->get(QNetworkRequest(url));
  co_return ResponseTeclado::fromJson(answerObject(response));
}

}  // namespace velquor
