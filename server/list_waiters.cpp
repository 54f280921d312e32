#include "server/list_waiters.h"

#include "app/shared/json/json.h"
#include "app/shared/models/mensagem.h"

#include <QUrlQuery>

namespace velquor::server {

namespace {

HttpResponse refuse(int status, const QString& why) {
  return {status, "application/json; charset=utf-8", Mensagem{0, why}.toJson().serialize()};
}

std::optional<quint64> versionParameter(const QByteArray& query) {
  const QByteArray value = QUrlQuery(QString::fromLatin1(query)).queryItemValue(QStringLiteral("versao")).toLatin1();
  if (value.isEmpty() || value.size() > 20) return std::nullopt;
  for (char c : value)
    if (c < '0' || c > '9') return std::nullopt;
  bool ok = false;
  const quint64 v = value.toULongLong(&ok);
  return ok ? std::optional(v) : std::nullopt;
}

}  // namespace

ListWaiters::ListWaiters(Version current, QObject* parent) : QObject(parent), current_(std::move(current)) {
  tick_.setInterval(kCheckMs);
  connect(&tick_, &QTimer::timeout, this, &ListWaiters::check);
}

QByteArray ListWaiters::body(quint64 version) {
  Json o = Json::object();
  o.insert(QStringLiteral("Versao"), qint64(version));
  return o.serialize();
}

HttpResponse ListWaiters::wait(const HttpRequest& request) {
  const bool asked = request.query.contains("versao=");
  const auto version = versionParameter(request.query);
  if (asked && !version) return refuse(400, QStringLiteral("\"versao\" deve ser um número inteiro."));
  const auto now = current_();
  if (!now) return refuse(503, QStringLiteral("Lista de senhas indisponível."));
  // Without a version the caller only learns the current one.
  if (!version || *version != *now || !request.defer) return {200, "application/json; charset=utf-8", body(*now)};
  waiters_.push_back({*version, QDeadlineTimer(waitMs_), request.defer()});
  if (!tick_.isActive()) tick_.start();
  return HttpResponse::later();
}

void ListWaiters::check() {
  if (waiters_.empty()) {
    tick_.stop();
    return;
  }
  const auto now = current_();
  const HttpResponse changed = now ? HttpResponse(200, "application/json; charset=utf-8", body(*now))
                                   : refuse(503, QStringLiteral("Lista de senhas indisponível."));
  // A change wakes every panel at once; answering them a batch at a time lets
  // the ordinary polls that arrive meanwhile through between batches.
  std::vector<Responder> due;
  bool more = false;
  std::erase_if(waiters_, [&](Waiter& w) {
    if (!w.responder.pending()) return true;
    if (now && *now == w.version && !w.until.hasExpired()) return false;
    if (qsizetype(due.size()) >= kBatch) {
      more = true;
      return false;
    }
    due.push_back(std::move(w.responder));
    return true;
  });
  // Sent once the list is settled; a client already gone is dropped the same way.
  for (Responder& r : due) r.send(changed);
  if (more) QTimer::singleShot(0, this, &ListWaiters::check);
  if (waiters_.empty()) tick_.stop();
}

}  // namespace velquor::server
