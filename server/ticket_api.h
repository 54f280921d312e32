#pragma once

#include "server/http_server.h"
#include "server/list_waiters.h"
#include "server/server_config.h"
#include "server/ticket_store.h"
#include "server/ticket_writer.h"

#include <QDateTime>
#include "app/shared/models/catalogo.h"
#include "app/shared/ticket_server.h"

#include <QHash>
#include <QList>
#include <QMap>

#include <functional>

namespace velquor::server {

// The ticket server's operations over HTTP, at the paths the apps call.
class TicketApi {
 public:
  using Clock = std::function<QDateTime()>;

  // UTC: local time costs a look at the time zone file on every poll; answers
  // are rendered in local time all the same.
  TicketApi(TicketStore& store, const ServerConfig& config, Clock clock = &QDateTime::currentDateTimeUtc);

  HttpResponse handle(const HttpRequest& request);
  // Calls and withdrawals go through the writer, and are answered once
  // committed; without one they are stored before handle() returns.
  void setWriter(TicketWriter* writer) { writer_ = writer; }

  // The panel list's version: equal versions, equal lists, across restarts and
  // instances. nullopt when the list cannot be read.
  std::optional<quint64> listVersion();
  ListWaiters& waiters() { return waiters_; }

 private:
  HttpResponse tickets(const HttpRequest& request, const QByteArray& op);
  HttpResponse unavailable();
  HttpResponse configuracoes();
  HttpResponse senhasPainel();
  HttpResponse historico(const QByteArray& count);
  HttpResponse lancar(const HttpRequest& request);
  HttpResponse retirar(const HttpRequest& request);
  HttpResponse called(const std::optional<StoredTicket>& ticket, bool reachable, const QString& error);
  HttpResponse withdrew(qint64 id, const std::optional<TicketStore::Withdrawal>& result, bool reachable,
                        const QString& error);
  HttpResponse settled(HttpResponse response, bool reachable);

  // Panels poll every 2 seconds all day: the list is rebuilt only when a ticket
  // is called or withdrawn, or when the first of the listed ones expires.
  struct Cached {
    quint64 version = ~quint64(0);
    QDateTime builtAt;
    QDateTime validUntil;  // invalid: no expiry ahead
    HttpResponse response;
    quint64 hash = 0;
  };

  HttpResponse ticketList(const std::optional<QList<StoredTicket>>& tickets, const QString& message);

  // Each listed ticket's JSON: the list is rebuilt at every change, and the
  // dates of two hundred tickets take milliseconds to render again.
  struct Fragment {
    StoredTicket ticket;
    QByteArray json;
  };
  static constexpr qsizetype kMaxFragments = 4096;
  QHash<qint64, Fragment> fragments_;

  TicketStore& store_;
  TicketWriter* writer_ = nullptr;
  const ServerConfig& config_;
  Clock clock_;
  Cached active_;
  QMap<int, Cached> history_;
  ListWaiters waiters_;
};

// The catalog service stand-in: POST .../listarcatalogos {"EmpresaId": n}.
class CatalogApi {
 public:
  explicit CatalogApi(QMap<qint64, QList<Catalogo>> catalogs) : catalogs_(std::move(catalogs)) {}
  HttpResponse handle(const HttpRequest& request) const;

 private:
  QMap<qint64, QList<Catalogo>> catalogs_;
};

// The apps build their addresses from the same prefix.
inline constexpr auto& kTicketPrefix = ticket_server::kPathPrefix;
inline constexpr char kCatalogPath[] = "/scripts64/tavkindeliveryweb64.dll/listarcatalogos";

}  // namespace velquor::server
