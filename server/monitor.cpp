/*
 * Sits in front of the ticket handler and counts what passes through it. handle sends /metrics and
 * /status to this class, behind the monitor allow list, and hands every other path to the ticket
 * handler, behind the allow list, after recording the caller in a client table keyed by the peer
 * string. Each answer is counted by operation and status, and its time goes into a latency
 * histogram; waits, calls and withdrawals that are answered later are counted when their responder
 * sends. The client table is pruned of clients not seen for a while and capped in size. It feeds
 * both the status page rows and the panel and keypad gauges of the metrics text.
 */
#include "monitor.h"

#include "app/core/logging.h"
#include "app/shared/models/mensagem.h"
#include "server/ticket_api.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace velquor::server {

namespace {

HttpResponse jsonError(int status, const QString& message) {
  return {status, "application/json; charset=utf-8", Mensagem{0, message}.toJson().serialize()};
}

constexpr qint64 kMinuteMs = 60 * 1000;

}  // namespace

// counts_ gets one row per operation, each row holding kStatuses counters for statuses from 100
// upward, zeroed below.
Monitor::Monitor(HttpServer::Handler tickets, Settings settings, OpenTickets openTickets, Clock clock)
    : tickets_(std::move(tickets)),
      settings_(std::move(settings)),
      openTickets_(std::move(openTickets)),
      clock_(std::move(clock)),
      startedAt_(QDateTime::currentDateTime()),
      counts_(kOperations) {
  // A monotonic clock from construction: its elapsed milliseconds are "now" unless a clock is
  // injected, and startedAt_ plus that offset gives the wall time shown on the status page.
  steady_.start();
  for (auto& row : counts_) row.fill(0);
}

// Only /metrics and /status match exactly; any other path must start with kTicketPrefix and is
// judged by what follows it. HistoricoSenhasPainel accepts any suffix after its slash, while the
// other operations must match exactly; everything else is Outra.
Monitor::Operation Monitor::operationOf(const QByteArray& path) {
  if (path == "/metrics") return Metrics;
  if (path == "/status") return Status;
  if (!path.startsWith(kTicketPrefix)) return Outra;
  const QByteArrayView op = QByteArrayView(path).sliced(sizeof(kTicketPrefix) - 1);
  if (op == "SenhasPainel") return SenhasPainel;
  if (op == "ConfiguracoesSenhaPainel") return Configuracoes;
  if (op.startsWith("HistoricoSenhasPainel/")) return Historico;
  if (op == "lancarsenhapainel") return Lancar;
  if (op == "retirarsenhapainel") return Retirar;
  if (op == "AguardarSenhas") return Aguardar;
  return Outra;
}

// The label used both in the metrics and in refusal log lines; Outra and the kOperations count
// both fall through to "outra".
const char* Monitor::operationName(Operation op) {
  switch (op) {
    case Configuracoes: return "ConfiguracoesSenhaPainel";
    case SenhasPainel: return "SenhasPainel";
    case Historico: return "HistoricoSenhasPainel";
    case Lancar: return "lancarsenhapainel";
    case Retirar: return "retirarsenhapainel";
    case Aguardar: return "AguardarSenhas";
    case Metrics: return "metrics";
    case Status: return "status";
    case Outra:
    case kOperations: break;
  }
  return "outra";
}

HttpResponse Monitor::handle(const HttpRequest& r) {
  const qint64 startNs = steady_.nsecsElapsed();
  // An injected clock makes times testable; without one, now is milliseconds since construction.
  const qint64 now = clock_ ? clock_() : startNs / 1'000'000;
  const Operation op = operationOf(r.path);
  HttpResponse res;
  if (op == Metrics || op == Status) {
    // Monitor requests are checked against monitorAllow only and never enter the client table. A
    // peer that does not parse as an address is shown as it came.
    const QHostAddress peer = plainAddress(QHostAddress(r.peer));
    if (!settings_.monitorAllow.allows(peer)) {
      res = refuse(r, peer.isNull() ? r.peer : peer.toString(), "monitor-allow", now);
    } else if (r.method != "GET") {
      res = jsonError(405, QStringLiteral("Método %1 não permitido; use GET.").arg(QString::fromLatin1(r.method)));
    } else if (op == Metrics) {
      res = {200, "text/plain; version=0.0.4; charset=utf-8", metricsText()};
    } else {
      res = {200, "text/html; charset=utf-8", statusPage(clients(), startedAt_.addMSecs(now), settings_.silenceSeconds)};
    }
  } else {
    // Refused requests also go into the table, so the status page can list them as refused.
    Client& c = client(r.peer, now);
    c.lastMs = now;
    ++c.requests;
    if (!c.allowed) {
      c.kinds |= RefusedKind;
      res = refuse(r, c.address, "allow", now);
    } else {
      // Kinds are OR-ed together over the client's life, so one client can be both panel and
      // keypad.
      switch (op) {
        case SenhasPainel: c.kinds |= PanelKind; c.lastPollMs = now; break;
        case Historico:
        case Lancar:
        case Retirar: c.kinds |= KeypadKind; c.lastKeypadMs = now; break;
        case Configuracoes: c.kinds |= ConfigKind; break;
        // A panel waiting for the next change; only its polls keep it from silence.
        case Aguardar: c.kinds |= PanelKind; break;
        default: c.kinds |= OtherKind; break;
      }
      // The request is copied with its defer wrapped, so the later answer is counted when it is
      // sent, with startNs kept from now. A deferred result returns here uncounted; a handler that
      // answers at once falls through and is counted below.
      if ((op == Aguardar || op == Lancar || op == Retirar) && r.defer) {
        // Answered later: a change once committed, a wait once the list changes.
        // Counted when answered.
        HttpRequest held = r;
        held.defer = [this, op, startNs, inner = r.defer] {
          // inner() runs when the handler calls held.defer, so the connection is taken over at
          // that same moment. answered runs even when send returns false because the client is
          // gone.
          return Responder([this, op, startNs, answer = inner()](const HttpResponse& later) mutable {
            const bool sent = answer.send(later);
            answered(op, later.status, startNs);
            return sent;
          });
        };
        res = tickets_(held);
        if (res.deferred) return res;
      } else {
        res = tickets_(r);
      }
    }
  }
  answered(op, res.status, startNs);
  return res;
}

// Aguardar also answers 503 when the list cannot be read, so it counts towards database errors
// too.
void Monitor::answered(Operation op, int status, qint64 startNs) {
  // The ticket operations answer 500 or 503 only when the store failed.
  if (op != Outra && op != Metrics && op != Status && (status == 500 || status == 503)) ++databaseErrors_;
  // A wait's length is the wait's own: it stays out of the latency histogram.
  if (op == Aguardar) {
    // Statuses outside 100 to 100+kStatuses-1 go uncounted rather than indexing past the row.
    if (status >= 100 && status < 100 + kStatuses) ++counts_[Aguardar][status - 100];
    return;
  }
  record(op, status, steady_.nsecsElapsed() - startNs);
}

// allowed is decided once, when the peer is first seen, and kept for as long as the entry lives.
Monitor::Client& Monitor::client(const QString& peer, qint64 now) {
  auto it = clients_.find(peer);
  if (it != clients_.end()) return *it;
  // When the table is full, stale clients are pruned first. Only if that frees nothing is the
  // least recently seen one evicted, found by a linear scan.
  if (clients_.size() >= kMaxClients) {
    forgetOld(now);
    // Still full (a scan of the LAN, say): the one seen longest ago goes.
    if (clients_.size() >= kMaxClients) {
      auto oldest = std::min_element(clients_.begin(), clients_.end(),
                                     [](const Client& a, const Client& b) { return a.lastMs < b.lastMs; });
      clients_.erase(oldest);
    }
  }
  Client c;
  const QHostAddress address = plainAddress(QHostAddress(peer));
  c.address = address.isNull() ? peer : address.toString();
  c.allowed = settings_.allow.allows(address);
  c.lastMs = now;
  return *clients_.insert(peer, c);
}

// Drops every client not seen for more than kForgetAfterMs.
void Monitor::forgetOld(qint64 now) {
  clients_.removeIf([now](const QHash<QString, Client>::iterator it) { return now - it->lastMs > kForgetAfterMs; });
}

HttpResponse Monitor::refuse(const HttpRequest& r, const QString& address, const char* setting, qint64 now) {
  // Line budget per minute: the window restarts on the first refusal (start below zero) or once
  // 60000 ms have passed since it began.
  if (refusalWindowStartMs_ < 0 || now - refusalWindowStartMs_ >= kMinuteMs) {
    refusalWindowStartMs_ = now;
    refusalLines_ = 0;
  }
  const auto last = refusalLogged_.constFind(address);
  // Each address is logged at most once a minute, and after kRefusalLinesPerMinute lines in the
  // window every further refusal is only counted. Such counted refusals are reported on the next
  // line that is written.
  const bool quiet = last != refusalLogged_.cend() && now - *last < kMinuteMs;
  if (quiet || refusalLines_ >= kRefusalLinesPerMinute) {
    ++refusalsUnlogged_;
  } else {
    // Cleared outright at 4096 addresses, so a sweep of many addresses cannot grow it without
    // bound.
    if (refusalLogged_.size() >= 4096) refusalLogged_.clear();
    refusalLogged_.insert(address, now);
    ++refusalLines_;
    // Only the address and our own operation name: nothing the client wrote.
    QString line = QStringLiteral("server: refused %1 (not in %2): %3 %4")
                       .arg(address, QString::fromLatin1(setting), QString::fromLatin1(r.method.left(10)),
                            QString::fromLatin1(operationName(operationOf(r.path))));
    if (refusalsUnlogged_ > 0)
      line += QStringLiteral("; %1 more refusals not logged since the last line").arg(refusalsUnlogged_);
    refusalsUnlogged_ = 0;
    qCWarning(lcServer).noquote() << line;
  }
  return jsonError(403, QStringLiteral("Acesso negado: o endereço %1 não tem permissão.").arg(address));
}

// A status outside the counted range still lands in the histogram. The loop stops at the first
// bound not below ns, so ns equal to a bound counts in that bucket; past every bound, b equals
// kBucketsNs.size() and uses buckets_' extra last slot. A negative ns adds zero to the sum.
void Monitor::record(Operation op, int status, qint64 ns) {
  if (status >= 100 && status < 100 + kStatuses) ++counts_[op][status - 100];
  std::size_t b = 0;
  while (b < kBucketsNs.size() && ns > kBucketsNs[b]) ++b;
  ++buckets_[b];
  latencySumNs_ += static_cast<quint64>(std::max<qint64>(ns, 0));
}

// Checked in this order, so a client that was both panel and keypad reads as both, and panel wins
// over config-only.
QString Monitor::kindText(quint8 kinds) {
  if ((kinds & PanelKind) && (kinds & KeypadKind)) return QStringLiteral("painel e teclado");
  if (kinds & PanelKind) return QStringLiteral("painel");
  if (kinds & KeypadKind) return QStringLiteral("teclado");
  if (kinds & ConfigKind) return QStringLiteral("só configuração");
  if (kinds & RefusedKind) return QStringLiteral("recusado");
  return QStringLiteral("outro");
}

// Rows for the status page, with stale clients pruned first.
std::vector<StatusRow> Monitor::clients() {
  const qint64 now = nowMs();
  forgetOld(now);
  const qint64 silenceMs = qint64(settings_.silenceSeconds) * 1000;
  struct Keyed {
    bool v6;
    quint32 v4;
    StatusRow row;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(clients_.size());
  for (const Client& c : std::as_const(clients_)) {
    StatusRow row;
    row.address = c.address;
    row.kind = kindText(c.kinds);
    row.lastRequest = startedAt_.addMSecs(c.lastMs);
    row.secondsAgo = std::max<qint64>(0, (now - c.lastMs) / 1000);
    row.requests = c.requests;
    row.panel = c.kinds & PanelKind;
    // A panel is silent once silenceSeconds pass without a SenhasPainel poll; waits do not set
    // lastPollMs.
    row.silent = row.panel && now - c.lastPollMs >= silenceMs;
    bool v4 = false;
    const quint32 n = QHostAddress(c.address).toIPv4Address(&v4);
    keyed.push_back({!v4, n, std::move(row)});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.row.silent != b.row.silent) return a.row.silent;
    if (a.v6 != b.v6) return b.v6;
    if (a.v4 != b.v4) return a.v4 < b.v4;
    return a.row.address < b.row.address;
  });
  std::vector<StatusRow> rows;
  rows.reserve(keyed.size());
  for (auto& k : keyed) rows.push_back(std::move(k.row));
  return rows;
}

QByteArray Monitor::metricsText() {
  const qint64 now = nowMs();
  forgetOld(now);
  QByteArray out;
  out.reserve(4096);
  out += "# HELP velquor_requests_total Requests answered, by operation (the ticket operation's name, metrics, "
         "status, or \"outra\" for any other path) and HTTP status.\n"
         "# TYPE velquor_requests_total counter\n";
  // Only status and operation pairs seen at least once get a line.
  for (int op = 0; op < kOperations; ++op)
    for (int s = 0; s < kStatuses; ++s)
      if (counts_[op][s] != 0)
        out += QByteArray("velquor_requests_total{operation=\"") + operationName(Operation(op)) + "\",status=\"" +
               QByteArray::number(s + 100) + "\"} " + QByteArray::number(counts_[op][s]) + '\n';

  out += "# HELP velquor_request_duration_seconds Time from a parsed request to its answer, in seconds.\n"
         "# TYPE velquor_request_duration_seconds histogram\n";
  quint64 cumulative = 0;
  for (std::size_t b = 0; b < kBucketsNs.size(); ++b) {
    cumulative += buckets_[b];
    // Bounds are written in seconds with six significant digits; a bound of 5000000 ns prints as
    // 0.005. Each bucket line is cumulative.
    out += "velquor_request_duration_seconds_bucket{le=\"" + QByteArray::number(double(kBucketsNs[b]) / 1e9, 'g', 6) +
           "\"} " + QByteArray::number(cumulative) + '\n';
  }
  // The overflow slot is counted only in +Inf, which also serves as the total count.
  cumulative += buckets_.back();
  out += "velquor_request_duration_seconds_bucket{le=\"+Inf\"} " + QByteArray::number(cumulative) + '\n';
  out += "velquor_request_duration_seconds_sum " + QByteArray::number(double(latencySumNs_) / 1e9, 'f', 9) + '\n';
  out += "velquor_request_duration_seconds_count " + QByteArray::number(cumulative) + '\n';

  out += "# HELP velquor_open_tickets Tickets now on the panels' list (called, neither withdrawn nor expired).\n"
         "# TYPE velquor_open_tickets gauge\n";
  // The line is left out when no callback was given or the store could not be read.
  if (const auto open = openTickets_ ? openTickets_() : std::nullopt)
    out += "velquor_open_tickets " + QByteArray::number(*open) + '\n';

  out += "# HELP velquor_database_errors_total Ticket operations answered with 500 or 503 because the ticket "
         "store failed.\n"
         "# TYPE velquor_database_errors_total counter\n"
         "velquor_database_errors_total " + QByteArray::number(databaseErrors_) + '\n';

  int panels = 0;
  int keypads = 0;
  for (const Client& c : std::as_const(clients_)) {
    // Negative times are skipped; a client counts if seen within the last minute.
    if (c.lastPollMs >= 0 && now - c.lastPollMs < kMinuteMs) ++panels;
    if (c.lastKeypadMs >= 0 && now - c.lastKeypadMs < kMinuteMs) ++keypads;
  }
  out += "# HELP velquor_panels_seen Clients that polled SenhasPainel in the last minute.\n"
         "# TYPE velquor_panels_seen gauge\n"
         "velquor_panels_seen " + QByteArray::number(panels) + '\n';
  out += "# HELP velquor_keypads_seen Clients that called, withdrew or read the history in the last minute.\n"
         "# TYPE velquor_keypads_seen gauge\n"
         "velquor_keypads_seen " + QByteArray::number(keypads) + '\n';
  return out;
}

}  // namespace velquor::server
