#pragma once

#include "server/access_list.h"
#include "server/http_server.h"
#include "server/status_page.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace velquor::server {

// Stands in front of the ticket operations: checks who may call, counts and
// times every answer, remembers each client's kind and last request, and
// answers GET /metrics (Prometheus text) and GET /status (an HTML page).
// Everything on the request path is a hash look-up and a few additions: panels
// poll every 2 s, a thousand of them.
class Monitor {
 public:
  struct Settings {
    AccessList allow;                               // ticket operations; empty: everyone
    AccessList monitorAllow = AccessList::loopback();  // /metrics and /status
    int silenceSeconds = 10;
  };
  // Milliseconds on a steady clock; tests pass their own.
  using Clock = std::function<qint64()>;
  // Tickets now on the panels' list, read at scrape time; nullopt when the store fails.
  using OpenTickets = std::function<std::optional<qsizetype>()>;

  Monitor(HttpServer::Handler tickets, Settings settings, OpenTickets openTickets, Clock clock = {});

  HttpResponse handle(const HttpRequest& request);

  // Operations as they appear in the metrics' labels; anything else is "outra".
  enum Operation : quint8 {
    Configuracoes, SenhasPainel, Historico, Lancar, Retirar, Aguardar, Metrics, Status, Outra, kOperations
  };
  static Operation operationOf(const QByteArray& path);
  static const char* operationName(Operation op);

  // Every client remembered, silent panels first, then by address.
  std::vector<StatusRow> clients();
  QByteArray metricsText();

  static constexpr qsizetype kMaxClients = 5000;
  static constexpr qint64 kForgetAfterMs = 24 * 3600 * 1000;

 private:
  enum Kind : quint8 { PanelKind = 1, KeypadKind = 2, ConfigKind = 4, OtherKind = 8, RefusedKind = 16 };
  struct Client {
    QString address;  // IPv4-mapped peers as plain IPv4
    bool allowed = true;
    quint8 kinds = 0;
    qint64 lastMs = 0;
    qint64 lastPollMs = -1;
    qint64 lastKeypadMs = -1;
    quint64 requests = 0;
  };

  Client& client(const QString& peer, qint64 nowMs);
  void forgetOld(qint64 nowMs);
  HttpResponse refuse(const HttpRequest& request, const QString& address, const char* setting, qint64 nowMs);
  void answered(Operation op, int status, qint64 startNs);
  void record(Operation op, int status, qint64 nanoseconds);
  qint64 nowMs() const { return clock_ ? clock_() : steady_.elapsed(); }
  static QString kindText(quint8 kinds);

  HttpServer::Handler tickets_;
  Settings settings_;
  OpenTickets openTickets_;
  Clock clock_;
  QElapsedTimer steady_;
  QDateTime startedAt_;

  QHash<QString, Client> clients_;

  // Counts by operation and status (100..599), and a latency histogram.
  static constexpr int kStatuses = 500;
  std::vector<std::array<quint64, kStatuses>> counts_;
  static constexpr std::array<qint64, 14> kBucketsNs{100'000,     250'000,     500'000,       1'000'000,
                                                     2'500'000,   5'000'000,   10'000'000,    25'000'000,
                                                     50'000'000,  100'000'000, 250'000'000,   500'000'000,
                                                     1'000'000'000, 2'500'000'000};
  std::array<quint64, kBucketsNs.size() + 1> buckets_{};
  quint64 latencySumNs_ = 0;
  quint64 databaseErrors_ = 0;

  // Refusals are logged once per address per minute, and at most
  // kRefusalLinesPerMinute lines a minute in all, so a flood cannot fill the log.
  static constexpr int kRefusalLinesPerMinute = 20;
  QHash<QString, qint64> refusalLogged_;
  qint64 refusalWindowStartMs_ = -1;
  int refusalLines_ = 0;
  quint64 refusalsUnlogged_ = 0;
};

}  // namespace velquor::server
