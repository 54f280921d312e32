// What the monitor adds to each request: a thousand panels polling through it,
// against the same requests handed straight to the ticket handler.
#include "server/monitor.h"
#include "server/ticket_api.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace velquor::server;

// The same 1000 requests are timed twice per pass, first called directly and then through the
// monitor, and the difference is printed per request.
int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  // Every call returns this fixed 4000-byte JSON response, so both loops pay the same cost for the
  // answer.
  const HttpResponse answer{200, "application/json; charset=utf-8", QByteArray(4000, 'x')};
  quint64 sink = 0;
  HttpServer::Handler tickets = [&](const HttpRequest& r) {
    // sink feeds the exit status, so the result of every call is used.
    sink += r.path.size();
    return answer;
  };
  std::vector<HttpRequest> requests(1000);
  for (int i = 0; i < 1000; ++i) {
    requests[i].method = "GET";
    requests[i].path = QByteArray(kTicketPrefix) + "SenhasPainel";
    requests[i].peer = QHostAddress(quint32(0x0a000000 + i)).toString();
  }
  Monitor::Settings settings;
  settings.allow = *AccessList::parse(QStringLiteral("allow"), QStringLiteral("10.0.0.0/8"));
  Monitor monitor(tickets, settings, [] { return std::optional<qsizetype>(0); });
  const int rounds = 2000;
  for (int pass = 0; pass < 3; ++pass) {
    QElapsedTimer t;
    t.start();
    for (int n = 0; n < rounds; ++n)
      for (const HttpRequest& r : requests) sink += tickets(r).status;
    // Nanoseconds per request: the elapsed time divided by 2000 rounds times 1000 requests.
    const double direct = double(t.nsecsElapsed()) / (rounds * 1000.0);
    t.restart();
    for (int n = 0; n < rounds; ++n)
      for (const HttpRequest& r : requests) sink += monitor.handle(r).status;
    const double through = double(t.nsecsElapsed()) / (rounds * 1000.0);
    std::printf("per request: %.0f ns straight to the handler, %.0f ns through the monitor (+%.0f ns)\n", direct,
                through, through - direct);
  }
  // The process exits with 1 only if sink stayed 0.
  return sink == 0;
}
