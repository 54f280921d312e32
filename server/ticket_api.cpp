#include "ticket_api.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace velquor::server {

namespace {

const QString kDatePattern = QStringLiteral("dd/MM/yyyy HH:mm:ss");

QJsonObject mensagem(int codigo, const QString& texto) {
  return {{QStringLiteral("CodigoRetorno"), codigo}, {QStringLiteral("Mensagem"), texto}};
}

HttpResponse json(int status, const QJsonObject& body) {
  return {status, "application/json; charset=utf-8", QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

HttpResponse refuse(int status, const QString& why) { return json(status, mensagem(0, why)); }

QJsonObject ticketJson(const StoredTicket& t) {
  QJsonObject o{{QStringLiteral("SenhaPainelId"), t.id},
                {QStringLiteral("SenhaPainel"), t.text},
                {QStringLiteral("CatalogoId"), t.catalogoId},
                {QStringLiteral("DataAdicao"), t.added.toLocalTime().toString(kDatePattern)},
                {QStringLiteral("DataExpiracao"), t.expires.toLocalTime().toString(kDatePattern)}};
  if (t.withdrawn) o.insert(QStringLiteral("DataRetirada"), t.withdrawn->toLocalTime().toString(kDatePattern));
  return o;
}

HttpResponse ticketList(const std::optional<QList<StoredTicket>>& tickets, const QString& message) {
  if (!tickets) return refuse(500, QStringLiteral("Erro ao ler as senhas."));
  QJsonArray list;
  for (const auto& t : *tickets) list.append(ticketJson(t));
  return json(200, {{QStringLiteral("Mensagem"), mensagem(1, message)}, {QStringLiteral("Senhas"), list}});
}

// A JSON object body, or the answer that refuses it.
std::variant<QJsonObject, HttpResponse> objectBody(const HttpRequest& r) {
  const QByteArray type = r.headers.value("content-type").toLower();
  if (!type.isEmpty() && !type.startsWith("application/json"))
    return refuse(415, QStringLiteral("O corpo deve ser JSON (application/json)."));
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(r.body, &error);
  if (error.error != QJsonParseError::NoError)
    return refuse(400, QStringLiteral("JSON inválido: ") + error.errorString() + QStringLiteral("."));
  if (!doc.isObject()) return refuse(400, QStringLiteral("O corpo deve ser um objeto JSON."));
  return doc.object();
}

// Integers only: 1.0 and "1" are refused, like the apps refuse them.
std::optional<qint64> integerField(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  const qint64 i = v.toInteger(std::numeric_limits<qint64>::min());
  if (i == std::numeric_limits<qint64>::min() || static_cast<double>(i) != d) return std::nullopt;
  return i;
}

}  // namespace

TicketApi::TicketApi(TicketStore& store, const ServerConfig& config, Clock clock)
    : store_(store), config_(config), clock_(std::move(clock)) {}

HttpResponse TicketApi::handle(const HttpRequest& r) {
  if (!r.path.startsWith(kTicketPrefix)) return refuse(404, QStringLiteral("Caminho desconhecido."));
  const QByteArray op = r.path.mid(sizeof(kTicketPrefix) - 1);
  const bool get = r.method == "GET";
  const bool post = r.method == "POST";
  auto wrongMethod = [&](const char* allowed) {
    return refuse(405, QStringLiteral("Método %1 não permitido; use %2.").arg(QString::fromLatin1(r.method), QString::fromLatin1(allowed)));
  };
  if (op == "ConfiguracoesSenhaPainel") return get ? configuracoes() : wrongMethod("GET");
  if (op == "SenhasPainel") return get ? senhasPainel() : wrongMethod("GET");
  if (op.startsWith("HistoricoSenhasPainel/")) return get ? historico(op.mid(22)) : wrongMethod("GET");
  if (op == "lancarsenhapainel") return post ? lancar(r) : wrongMethod("POST");
  if (op == "retirarsenhapainel") return post ? retirar(r) : wrongMethod("POST");
  return refuse(404, QStringLiteral("Operação desconhecida."));
}

HttpResponse TicketApi::configuracoes() {
  const QJsonObject configuracao{{QStringLiteral("ModuloSenhaPainel"), config_.modulo},
                                 {QStringLiteral("TempoSenhaPainel"), config_.tempo},
                                 {QStringLiteral("EmpresaIdTavkinDelivery"), config_.empresa},
                                 {QStringLiteral("CorPrimaria"), config_.corPrimaria},
                                 {QStringLiteral("CorSecundaria"), config_.corSecundaria}};
  return json(200, {{QStringLiteral("Mensagem"), mensagem(1, QStringLiteral("Configuração carregada."))},
                    {QStringLiteral("Configuracao"), configuracao}});
}

HttpResponse TicketApi::senhasPainel() {
  const QDateTime now = clock_();
  const bool fresh = active_.version == store_.version() && now >= active_.builtAt &&
                     (!active_.validUntil.isValid() || now < active_.validUntil);
  if (fresh) return active_.response;
  const auto tickets = store_.active(now);
  HttpResponse response = ticketList(tickets, QStringLiteral("Senhas carregadas."));
  if (!tickets) return response;
  QDateTime firstExpiry;
  for (const auto& t : *tickets)
    if (!firstExpiry.isValid() || t.expires < firstExpiry) firstExpiry = t.expires;
  active_ = {store_.version(), now, firstExpiry, response};
  return response;
}

HttpResponse TicketApi::historico(const QByteArray& count) {
  bool ok = !count.isEmpty() && count.size() <= 6;
  for (char c : count) ok = ok && c >= '0' && c <= '9';
  const int n = ok ? count.toInt() : -1;
  if (n < 0 || n > 1000)
    return refuse(400, QStringLiteral("Quantidade inválida: use um número de 0 a 1000."));
  Cached& cached = history_[n];
  if (cached.version == store_.version()) return cached.response;
  const auto tickets = store_.history(n);
  HttpResponse response = ticketList(tickets, QStringLiteral("Histórico carregado."));
  if (tickets) cached = {store_.version(), {}, {}, response};
  return response;
}

HttpResponse TicketApi::lancar(const HttpRequest& r) {
  auto body = objectBody(r);
  if (auto* refused = std::get_if<HttpResponse>(&body)) return *refused;
  const QJsonObject o = std::get<QJsonObject>(body);
  const QJsonValue senha = o.value(QStringLiteral("SenhaPainel"));
  const auto catalogo = integerField(o, QStringLiteral("CatalogoId"));
  if (!senha.isString()) return refuse(400, QStringLiteral("\"SenhaPainel\" deve ser um texto."));
  if (!catalogo) return refuse(400, QStringLiteral("\"CatalogoId\" deve ser um número inteiro."));
  const QString text = senha.toString();
  if (text.isEmpty() || text.size() > 100)
    return refuse(400, QStringLiteral("\"SenhaPainel\" deve ter de 1 a 100 caracteres."));
  const auto ticket = store_.call(text, *catalogo, clock_(), config_.tempo);
  if (!ticket) {
    qWarning().noquote() << "server: could not store the ticket:" << store_.error();
    return refuse(500, QStringLiteral("Erro ao gravar a senha."));
  }
  qInfo().noquote() << "server: called" << text << "catalog" << *catalogo << "as id" << ticket->id;
  return json(200, mensagem(1, QStringLiteral("Senha %1 chamada.").arg(text)));
}

HttpResponse TicketApi::retirar(const HttpRequest& r) {
  auto body = objectBody(r);
  if (auto* refused = std::get_if<HttpResponse>(&body)) return *refused;
  const auto id = integerField(std::get<QJsonObject>(body), QStringLiteral("SenhaPainelId"));
  if (!id) return refuse(400, QStringLiteral("\"SenhaPainelId\" deve ser um número inteiro."));
  const auto result = store_.withdraw(*id, clock_());
  if (!result) {
    qWarning().noquote() << "server: could not withdraw:" << store_.error();
    return refuse(500, QStringLiteral("Erro ao retirar a senha."));
  }
  switch (*result) {
    case TicketStore::Withdrawal::Done:
      qInfo().noquote() << "server: withdrew id" << *id;
      return json(200, mensagem(1, QStringLiteral("Senha retirada.")));
    case TicketStore::Withdrawal::NotFound:
      return json(200, mensagem(2, QStringLiteral("Senha não encontrada.")));
    case TicketStore::Withdrawal::AlreadyWithdrawn:
      break;
  }
  return json(200, mensagem(3, QStringLiteral("Esta senha já foi retirada.")));
}

HttpResponse CatalogApi::handle(const HttpRequest& r) const {
  if (r.path != kCatalogPath) return refuse(404, QStringLiteral("Caminho desconhecido."));
  if (r.method != "POST") return refuse(405, QStringLiteral("Método não permitido; use POST."));
  auto body = objectBody(r);
  if (auto* refused = std::get_if<HttpResponse>(&body)) return *refused;
  const auto empresa = integerField(std::get<QJsonObject>(body), QStringLiteral("EmpresaId"));
  if (!empresa) return refuse(400, QStringLiteral("\"EmpresaId\" deve ser um número inteiro."));
  if (!catalogs_.contains(*empresa))
    return json(200, {{QStringLiteral("CodigoRetorno"), 2},
                      {QStringLiteral("Mensagem"), QStringLiteral("Empresa sem catálogos.")},
                      {QStringLiteral("Catalogos"), QJsonArray()}});
  return json(200, {{QStringLiteral("CodigoRetorno"), 1},
                    {QStringLiteral("Mensagem"), QStringLiteral("Catálogos carregados.")},
                    {QStringLiteral("Catalogos"), catalogs_.value(*empresa)}});
}

}  // namespace velquor::server
