// 10,000 polls of the panel's state object against a local fake ticket server,
// as the panel screen makes them all day (43,200 a day at one every 2 s).
// Prints the resident memory after 1,000 and after 10,000 polls: a road that
// keeps replies, states or coroutine frames grows between the two.
//   bench_painel_poll [POLLS]

#include "app/core/http_client.h"
#include "app/modules/painel/domain/usecases/buscar_senhas_impl.h"
#include "app/modules/painel/external/painel_datasource.h"
#include "app/modules/painel/infra/repositories/painel_repository_impl.h"
#include "app/modules/painel/presenter/painel_bloc.h"
#include "support/fake_server.h"
#include "support/ticket_storage.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using namespace velquor;

namespace {

long residentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

QByteArray answer() {
  QByteArray senhas;
  for (int i = 0; i < 8; ++i) {
    if (i) senhas += ',';
    senhas += R"({"SenhaPainelId":)" + QByteArray::number(i) + R"(,"SenhaPainel":")" + QByteArray::number(100 + i) +
              R"(","CatalogoId":1,"DataAdicao":"05/03/2024 14:07:09","DataExpiracao":"05/03/2024 18:00:00","DataRetirada":""})";
  }
  return R"({"Mensagem":{"CodigoRetorno":1,"Mensagem":"ok"},"Senhas":[)" + senhas + "]}";
}

QCoro::Task<int> run(PainelBloc& bloc, int polls, FakeServer& server) {
  QObject screen;
  long seen = 0;
  // A listener like the panel screen's, so every state is also delivered.
  bloc.senhasStream().listen(&screen, [&seen](const ResponseState&) { ++seen; });
  QElapsedTimer clock;
  clock.start();
  int failures = 0;
  int done = 0;
  bool reported = false;
  auto report = [&]() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::printf("after %5d polls: RSS %ld KiB, %.0f polls/s, %lld requests served, %ld states delivered\n", done,
                residentKiB(), done * 1000.0 / double(clock.elapsed() + 1), qlonglong(server.requestCount()), seen);
    std::fflush(stdout);
  };
  while (done < polls) {
    // Every tenth poll overlaps the one before it, as a slow answer would.
    if (done % 10 == 8 && done + 2 <= polls) {
      auto first = bloc.buscaSenhas();
      co_await bloc.buscaSenhas();
      co_await std::move(first);
      done += 2;
    } else {
      co_await bloc.buscaSenhas();
      done += 1;
    }
    if (bloc.senhas().status != Status::SUCCESS) ++failures;
    if (!reported && done >= 1000) {
      reported = true;
      report();
    }
  }
  report();
  co_return failures;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int polls = argc > 1 ? std::atoi(argv[1]) : 10000;
  FakeServer server;
  if (!server.start()) return 1;
  server.setKeepRequests(false);
  server.setFallback(FakeServer::json(answer()));
  int failures = 0;
  {
    TicketStorage storage(server.ip(), server.portText());
    auto http = std::make_shared<HttpClient>();
    PainelBloc bloc(std::make_shared<BuscarSenhasImpl>(
        std::make_shared<PainelRepositoryImpl>(std::make_shared<PainelDatasource>(http, storage.store()))));
    failures = QCoro::waitFor(run(bloc, polls, server));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  std::printf("failed polls: %d\n", failures);
  return failures == 0 ? 0 : 2;
}
