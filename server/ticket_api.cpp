/*
 * Answers the ticket and catalog HTTP requests with JSON bodies. handle() strips the ticket prefix
 * and dispatches on the operation name, and tickets() checks the method and the store's
 * availability. The handlers then read or change tickets through TicketStore, or, when a
 * TicketWriter is set and the request can be deferred, through the writer, with the reply sent
 * from its callback. The active list and each history count are cached per store version, and the
 * active list also only until its first ticket expires. Successful changes wake waiting panels
 * through settled(), and a 500 caused by a lost database becomes a 503.
 */
#include "ticket_api.h"

#include "app/core/logging.h"
#include "app/shared/json/json.h"
#include "app/shared/json/json_read_error.h"
#include "app/shared/models/mensagem.h"
#include "app/shared/models/senha.h"

#include <QDebug>

#include <variant>

namespace velquor::server {

namespace {

HttpResponse json(int status, const Json& body) {
  return {status, "application/json; charset=utf-8", body.serialize()};
}

Mensagem mensagem(qint64 codigo, const QString& texto) { return {codigo, texto}; }

// Every refusal carries the status record with code 0 and the reason as its text.
HttpResponse refuse(int status, const QString& why) { return json(status, mensagem(0, why).toJson()); }

// Stored times are converted to local time only here, when a ticket is rendered for an answer.
Senha toSenha(const StoredTicket& t) {
  return {t.id, t.text, t.catalogoId, t.added.toLocalTime(), t.expires.toLocalTime(),
          t.withdrawn ? std::optional<QDateTime>(t.withdrawn->toLocalTime()) : std::nullopt};
}

// The panel's answers: the status record under "Mensagem", then what was asked for.
Json answer(const QString& message, const QString& key, Json payload) {
  Json o = Json::object();
  o.insert(QStringLiteral("Mensagem"), mensagem(1, message).toJson());
  o.insert(key, std::move(payload));
  return o;
}

}  // namespace

// The list answer, from the tickets' own JSON kept from earlier answers.
HttpResponse TicketApi::ticketList(const std::optional<QList<StoredTicket>>& tickets, const QString& message) {
  // A failed read gives 500; handle() turns it into 503 when the store reports itself unavailable.
  if (!tickets) return refuse(500, QStringLiteral("Erro ao ler as senhas."));
  // The answer with an empty list ends in "[]}": the tickets go between.
  QByteArray body = answer(message, QStringLiteral("Senhas"), Json::array()).serialize();
  // Drops the closing "]}" so the fragments can be appended inside the empty array, and the same
  // two bytes are added back after the loop.
  body.chop(2);
  // Bounds memory: once more than 4096 ids are cached, the whole cache is dropped and refilled
  // from this list; otherwise entries of tickets no longer listed are never removed.
  if (fragments_.size() > kMaxFragments) fragments_.clear();
  for (qsizetype i = 0; i < tickets->size(); ++i) {
    const StoredTicket& t = tickets->at(i);
    auto it = fragments_.find(t.id);
    // A fragment is reused only while the stored ticket compares equal field by field, so a
    // withdrawal re-renders it; insert replaces the stale entry and returns its iterator.
    if (it == fragments_.end() || it->ticket != t)
      it = fragments_.insert(t.id, {t, toSenha(t).toJson().serialize()});
    // Commas go only between items, so the first ticket has none and an empty list stays "[]".
    if (i) body += ',';
    body += it->json;
  }
  body += "]}";
  return {200, "application/json; charset=utf-8", body};
}

namespace {

// The catalog service puts its status at the top level, beside the list.
Json catalogos(qint64 codigo, const QString& texto, const QList<Catalogo>& list) {
  Json items = Json::array();
  for (const Catalogo& c : list) items.append(c.toJson());
  Json o = Json::object();
  o.insert(QStringLiteral("CodigoRetorno"), codigo);
  o.insert(QStringLiteral("Mensagem"), texto);
  o.insert(QStringLiteral("Catalogos"), std::move(items));
  return o;
}

// A JSON object body, or the answer that refuses it. The reader keeps integers
// apart from 1.0, so "CatalogoId": 1.5 or "1" are refused like the apps refuse them.
std::variant<Json, HttpResponse> objectBody(const HttpRequest& r) {
  // A missing Content-Type is accepted; any other type that does not start with application/json
  // gets 415, while suffixes such as "; charset=utf-8" pass the prefix test.
  const QByteArray type = r.headers.value("content-type").toLower();
  if (!type.isEmpty() && !type.startsWith("application/json"))
    return refuse(415, QStringLiteral("O corpo deve ser JSON (application/json)."));
  try {
    Json body = Json::parse(r.body);
    // Valid JSON that is an array, string or number is still refused, with 400.
    if (!body.isObject()) return refuse(400, QStringLiteral("O corpo deve ser um objeto JSON."));
    return body;
  } catch (const JsonReadError& e) {
    return refuse(400, QStringLiteral("JSON inválido: %1.").arg(QString::fromUtf8(e.what())));
  }
}

std::optional<qint64> integerField(const Json& o, QStringView key) {
  const Json* v = o.find(key);
  // A field of another type reads as absent, so callers refuse a float, a quoted number and a
  // missing field with the same message.
  if (!v || v->type() != Json::Type::Integer) return std::nullopt;
  return v->toInteger();
}

std::optional<QString> textField(const Json& o, QStringView key) {
  const Json* v = o.find(key);
  if (!v || v->type() != Json::Type::String) return std::nullopt;
  return v->toString();
}

// FNV-1a, kept within the integers a JSON number carries exactly.
quint64 listHash(const QByteArray& body) {
  quint64 h = 14695981039346656037ULL;
  for (const char c : body) h = (h ^ quint8(c)) * 1099511628211ULL;
  // Keeps the low 53 bits: for example, a hash equal to 2^53 + 5 becomes 5.
  return h & ((quint64(1) << 53) - 1);
}

}  // namespace

// waiters_ is declared last, so the store, config and clock that its callback reaches through
// listVersion() are set up before it.
TicketApi::TicketApi(TicketStore& store, const ServerConfig& config, Clock clock)
    : store_(store), config_(config), clock_(std::move(clock)), waiters_([this] { return listVersion(); }) {}

std::optional<quint64> TicketApi::listVersion() {
  // Goes through senhasPainel() so the hash describes the list as it is now, rebuilt if the
  // version moved or an expiry passed; a failed read gives nullopt rather than an old hash.
  if (senhasPainel().status != 200) return std::nullopt;
  return active_.hash;
}

HttpResponse TicketApi::handle(const HttpRequest& r) {
  if (!r.path.startsWith(kTicketPrefix)) return refuse(404, QStringLiteral("Caminho desconhecido."));
  // The operation is whatever follows the prefix; the - 1 leaves out the array's terminating null.
  const QByteArray op = r.path.mid(sizeof(kTicketPrefix) - 1);
  // The configuration needs no database, so it is answered before any availability check.
  if (op == "ConfiguracoesSenhaPainel")
    return r.method == "GET" ? configuracoes()
                             : refuse(405, QStringLiteral("Método %1 não permitido; use GET.").arg(QString::fromLatin1(r.method)));
  const HttpResponse answer = tickets(r, op);
  // A statement that failed because the database went away: say so, at once.
  if (answer.status == 500 && !store_.available()) return unavailable();
  return answer;
}

HttpResponse TicketApi::tickets(const HttpRequest& r, const QByteArray& op) {
  const bool get = r.method == "GET";
  const bool post = r.method == "POST";
  auto wrongMethod = [&](const char* allowed) {
    return refuse(405, QStringLiteral("Método %1 não permitido; use %2.").arg(QString::fromLatin1(r.method), QString::fromLatin1(allowed)));
  };
  // AguardarSenhas is not in this list, so a panel may still start waiting while the database is
  // down.
  const bool known = op == "SenhasPainel" || op.startsWith("HistoricoSenhasPainel/") || op == "lancarsenhapainel" ||
                     op == "retirarsenhapainel";
  if (known && !store_.available()) return unavailable();
  if (op == "SenhasPainel") return get ? senhasPainel() : wrongMethod("GET");
  // mid(22) skips the 22 characters of "HistoricoSenhasPainel/", leaving only the count.
  if (op.startsWith("HistoricoSenhasPainel/")) return get ? historico(op.mid(22)) : wrongMethod("GET");
  if (op == "AguardarSenhas") return get ? waiters_.wait(r) : wrongMethod("GET");
  if (op == "lancarsenhapainel" || op == "retirarsenhapainel") {
    if (!post) return wrongMethod("POST");
    return op == "lancarsenhapainel" ? lancar(r) : retirar(r);
  }
  return refuse(404, QStringLiteral("Operação desconhecida."));
}

HttpResponse TicketApi::unavailable() {
  return refuse(503, QStringLiteral("Banco de dados indisponível; tente de novo em instantes."));
}

HttpResponse TicketApi::configuracoes() {
  Json configuracao = Json::object();
  configuracao.insert(QStringLiteral("ModuloSenhaPainel"), config_.modulo);
  configuracao.insert(QStringLiteral("TempoSenhaPainel"), config_.tempo);
  configuracao.insert(QStringLiteral("EmpresaIdTavkinDelivery"), config_.empresa);
  configuracao.insert(QStringLiteral("CorPrimaria"), config_.corPrimaria);
  configuracao.insert(QStringLiteral("CorSecundaria"), config_.corSecundaria);
  return json(200, answer(QStringLiteral("Configuração carregada."), QStringLiteral("Configuracao"), std::move(configuracao)));
}

HttpResponse TicketApi::senhasPainel() {
  const QDateTime now = clock_();
  // The cache is reused while no change has moved the store's version, the clock has not gone back
  // before the build, and the earliest expiry is still ahead. For example, if the list was built
  // at 10:00 with a ticket expiring at 10:05, a poll at exactly 10:05 rebuilds it.
  const bool fresh = active_.version == store_.version() && now >= active_.builtAt &&
                     (!active_.validUntil.isValid() || now < active_.validUntil);
  if (fresh) return active_.response;
  const auto tickets = store_.active(now);
  HttpResponse response = ticketList(tickets, QStringLiteral("Senhas carregadas."));
  // A failed read is returned but not cached, so the next poll asks the store again.
  if (!tickets) return response;
  QDateTime firstExpiry;
  // The earliest expiry bounds the cache's life; with no tickets, firstExpiry stays invalid and
  // the list lasts until the next change.
  for (const auto& t : *tickets)
    if (!firstExpiry.isValid() || t.expires < firstExpiry) firstExpiry = t.expires;
  // The hash covers the exact body bytes, message included, so any difference in text, dates or
  // order gives another version.
  const quint64 hash = listHash(response.body);
  // Panels that see this may hold a request open for the next change.
  response.headers = {{"X-Velquor-Aguardar", "1"}, {"X-Velquor-Versao", QByteArray::number(hash)}};
  active_ = {store_.version(), now, firstExpiry, response, hash};
  return response;
}

HttpResponse TicketApi::historico(const QByteArray& count) {
  // Accepts only one to six ASCII digits, so signs, spaces and values too large for toInt are
  // refused before the range check; "0042" is 42 and "1001" is refused.
  bool ok = !count.isEmpty() && count.size() <= 6;
  for (char c : count) ok = ok && c >= '0' && c <= '9';
  const int n = ok ? count.toInt() : -1;
  if (n < 0 || n > 1000)
    return refuse(400, QStringLiteral("Quantidade inválida: use um número de 0 a 1000."));
  // operator[] creates a default entry whose all-ones version differs from a store version counted
  // up from 0, so a new count queries once; at most 1001 counts are kept.
  Cached& cached = history_[n];
  if (cached.version == store_.version()) return cached.response;
  const auto tickets = store_.history(n);
  HttpResponse response = ticketList(tickets, QStringLiteral("Histórico carregado."));
  // Only a successful read is cached; builtAt and validUntil stay invalid because the history does
  // not depend on the time.
  if (tickets) cached = {store_.version(), {}, {}, response};
  return response;
}

HttpResponse TicketApi::lancar(const HttpRequest& r) {
  auto body = objectBody(r);
  if (auto* refused = std::get_if<HttpResponse>(&body)) return *refused;
  const Json& o = std::get<Json>(body);
  const auto senha = textField(o, u"SenhaPainel");
  const auto catalogo = integerField(o, u"CatalogoId");
  if (!senha) return refuse(400, QStringLiteral("\"SenhaPainel\" deve ser um texto."));
  if (!catalogo) return refuse(400, QStringLiteral("\"CatalogoId\" deve ser um número inteiro."));
  const QString text = *senha;
  // size() counts UTF-16 code units, so a character outside the Basic Multilingual Plane counts as
  // two toward the 100.
  if (text.isEmpty() || text.size() > 100)
    return refuse(400, QStringLiteral("\"SenhaPainel\" deve ter de 1 a 100 caracteres."));
  // With a writer and a deferrable request, the insert runs on the writer's thread, and the
  // callback sends the answer through the handle taken from r.defer().
  if (writer_ && r.defer) {
    writer_->call(text, *catalogo, clock_(), config_.tempo, [this, answer = r.defer()](const TicketWriter::Outcome& done) mutable {
      // The writer commits through its own session, so this store's version is raised by hand to
      // invalidate the cached lists before settled() wakes the waiters.
      if (done.ticket) store_.noteChange();
      answer.send(called(done.ticket, done.reachable, done.error));
    });
    return HttpResponse::later();
  }
  const auto ticket = store_.call(text, *catalogo, clock_(), config_.tempo);
  // reachable is true here, but settled() still asks store_.available() and turns a 500 from a
  // lost connection into 503.
  return called(ticket, true, store_.error());
}

HttpResponse TicketApi::called(const std::optional<StoredTicket>& ticket, bool reachable, const QString& error) {
  if (!ticket) {
    // When the database was away, the failure is expected and is not logged as a storage error.
    if (reachable) qCWarning(lcServer).noquote() << "server: could not store the ticket:" << error;
    return settled(refuse(500, QStringLiteral("Erro ao gravar a senha.")), reachable);
  }
  qCInfo(lcServer).noquote() << "server: called" << ticket->text << "catalog" << ticket->catalogoId << "as id"
                             << ticket->id;
  return settled(json(200, mensagem(1, QStringLiteral("Senha %1 chamada.").arg(ticket->text)).toJson()), true);
}

// Waiting panels hear of a change before the caller does; a change that failed
// because the database went away says so.
HttpResponse TicketApi::settled(HttpResponse response, bool reachable) {
  // Only a 200 wakes the waiters, because refusals and failures leave the list as it was.
  if (response.status == 200) waiters_.check();
  if (response.status == 500 && (!reachable || !store_.available())) return unavailable();
  return response;
}

HttpResponse TicketApi::retirar(const HttpRequest& r) {
  auto body = objectBody(r);
  if (auto* refused = std::get_if<HttpResponse>(&body)) return *refused;
  const auto id = integerField(std::get<Json>(body), u"SenhaPainelId");
  if (!id) return refuse(400, QStringLiteral("\"SenhaPainelId\" deve ser um número inteiro."));
  if (writer_ && r.defer) {
    writer_->withdraw(*id, clock_(), [this, id = *id, answer = r.defer()](const TicketWriter::Outcome& o) mutable {
      // Only Done changed a row; NotFound and AlreadyWithdrawn leave the version, and so the
      // caches, alone.
      if (o.withdrawal == TicketStore::Withdrawal::Done) store_.noteChange();
      answer.send(withdrew(id, o.withdrawal, o.reachable, o.error));
    });
    return HttpResponse::later();
  }
  const auto result = store_.withdraw(*id, clock_());
  return withdrew(*id, result, true, store_.error());
}

HttpResponse TicketApi::withdrew(qint64 id, const std::optional<TicketStore::Withdrawal>& result, bool reachable,
                                 const QString& error) {
  if (!result) {
    if (reachable) qCWarning(lcServer).noquote() << "server: could not withdraw:" << error;
    return settled(refuse(500, QStringLiteral("Erro ao retirar a senha.")), reachable);
  }
  // NotFound and AlreadyWithdrawn are answered 200 with codes 2 and 3 and skip settled(), since
  // nothing changed for the waiters.
  switch (*result) {
    case TicketStore::Withdrawal::Done:
      qCInfo(lcServer).noquote() << "server: withdrew id" << id;
      return settled(json(200, mensagem(1, QStringLiteral("Senha retirada.")).toJson()), true);
    case TicketStore::Withdrawal::NotFound:
      return json(200, mensagem(2, QStringLiteral("Senha não encontrada.")).toJson());
    case TicketStore::Withdrawal::AlreadyWithdrawn:
      break;
  }
  return json(200, mensagem(3, QStringLiteral("Esta senha já foi retirada.")).toJson());
}

HttpResponse CatalogApi::handle(const HttpRequest& r) const {
  // The catalog path must match exactly, unlike the ticket paths, which are matched by prefix.
  if (r.path != kCatalogPath) return refuse(404, QStringLiteral("Caminho desconhecido."));
  if (r.method != "POST") return refuse(405, QStringLiteral("Método não permitido; use POST."));
  auto body = objectBody(r);
  if (auto* refused = std::get_if<HttpResponse>(&body)) return *refused;
  const auto empresa = integerField(std::get<Json>(body), u"EmpresaId");
  if (!empresa) return refuse(400, QStringLiteral("\"EmpresaId\" deve ser um número inteiro."));
  // An unknown company is not an error: it gets 200 with code 2 and an empty list.
  if (!catalogs_.contains(*empresa))
    return json(200, catalogos(2, QStringLiteral("Empresa sem catálogos."), {}));
  return json(200, catalogos(1, QStringLiteral("Catálogos carregados."), catalogs_.value(*empresa)));
}

}  // namespace velquor::server
