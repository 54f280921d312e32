// A panel against our server, which offers to tell it of changes: calls show
// at once, and every fault of the waiting request leaves the plain poll alone.
#include "app/core/http_client.h"
#include "app/core/injector.h"
#include "app/modules/config/presenter/num_senhas_bot_cubit.h"
#include "app/modules/config/presenter/num_senhas_top_cubit.h"
#include "app/modules/config/presenter/orientacao_senha_cubit.h"
#include "app/modules/config/presenter/piscar_senha_cubit.h"
#include "app/modules/config/presenter/som_cubit.h"
#include "app/modules/config/presenter/voz_cubit.h"
#include "app/modules/home/presenter/home_bloc.h"
#include "app/modules/painel/domain/usecases/buscar_senhas_impl.h"
#include "app/modules/painel/external/aguarda_senhas.h"
#include "app/modules/painel/external/painel_datasource.h"
#include "app/modules/painel/infra/repositories/painel_repository_impl.h"
#include "app/modules/painel/presenter/painel_bloc.h"
#include "app/modules/painel/presenter/painel_page.h"
#include "server/http_server.h"
#include "server/ticket_api.h"
#include "server/ticket_store.h"
#include "support/fake_server.h"
#include "support/painel_bindings.h"
#include "support/pulse_sink.h"
#include "support/ticket_storage.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace velquor;

namespace {

// Passes bytes both ways and cuts a connection that stays idle, as a proxy
// in front of the server may.
class IdleCuttingProxy : public QObject {
 public:
  // Each new connection goes to pipe; the loop takes every pending one, so connections that arrive
  // together are all served.
  IdleCuttingProxy(quint16 upstream, int idleMs) : upstream_(upstream), idleMs_(idleMs) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* down = server_.nextPendingConnection()) pipe(down);
    });
  }
  // Port 0 lets the system pick a free port; port() reads it back after listen succeeds.
  bool listen() { return server_.listen(QHostAddress::LocalHost, 0); }
  quint16 port() const { return server_.serverPort(); }
  // Counts idle timeouts that cut a connection; the proxy row waits for it to pass 0, so the
  // panel's wait has been cut at least once before any call.
  int cuts = 0;

 private:
  // up and idle are children of down, so both go when down is deleted after it disconnects. Bytes
  // the panel sends before up connects stay in down's buffer and are written on connected. idle
  // restarts on traffic in either direction, so only a connection silent both ways for idleMs is
  // cut.
  void pipe(QTcpSocket* down) {
    auto* up = new QTcpSocket(down);
    auto* idle = new QTimer(down);
    idle->setSingleShot(true);
    idle->setInterval(idleMs_);
    // down is the context, so this cannot run after down is gone; abort drops both sides without
    // an orderly close.
    connect(idle, &QTimer::timeout, down, [this, down, up] {
      ++cuts;
      up->abort();
      down->abort();
    });
    connect(down, &QTcpSocket::readyRead, up, [down, up, idle] {
      idle->start();
      // Before up is connected, the bytes are left unread in down; the connected handler writes
      // them.
      if (up->state() == QAbstractSocket::ConnectedState) up->write(down->readAll());
    });
    connect(up, &QTcpSocket::connected, down, [down, up] { up->write(down->readAll()); });
    connect(up, &QTcpSocket::readyRead, down, [down, up, idle] {
      idle->start();
      down->write(up->readAll());
    });
    // The server closing its side closes the panel's side too; down's disconnected then deletes it
    // with its children.
    connect(up, &QTcpSocket::disconnected, down, &QTcpSocket::disconnectFromHost);
    connect(down, &QTcpSocket::disconnected, down, &QObject::deleteLater);
    up->connectToHost(QHostAddress::LocalHost, upstream_);
    // Started at once, so a connection that never sends anything is cut as well.
    idle->start();
  }

  QTcpServer server_;
  quint16 upstream_;
  int idleMs_;
};


}  // namespace

// init builds a new store, API and HTTP server for each test, and usePanel wires a new injector
// and panel module to a chosen port. cleanup tears down the panel side first, then http, whose
// handler calls api, then api, which was built on store, then store.
class TestPainelAguarda : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // One pulse sink and one temporary folder serve the whole run; each test adds its own database
    // file to the folder.
    QVERIFY2(pulse.start(), qPrintable(pulse.error()));
    QVERIFY(dir.isValid());
  }

  void init() {
    store = std::make_unique<server::TicketStore>();
    // ++databases gives p1.sqlite, p2.sqlite and so on, so no test sees another's tickets.
    QVERIFY2(store->open(dir.filePath(QStringLiteral("p%1.sqlite").arg(++databases))), qPrintable(store->error()));
    // Set before TicketApi is built, since it is built with config.
    config.tempo = 30;
    api = std::make_unique<server::TicketApi>(*store, config);
    // Only the garbage row turns this on; resetting it keeps it from leaking into later tests.
    garbage = false;
    QVERIFY(startHttp(0));
  }

  void cleanup() {
    // A shortened poll period set by one test must not reach the next one.
    qunsetenv("VELQUOR_POLL_PERIOD_MS");
    injector.reset();
    module.reset();
    storage.reset();
    http.reset();
    api.reset();
    store.reset();
  }

  // A call reaches the panel through the open wait, not the next tick.
  void aCallIsShownThroughTheWait() {
    usePanel(http->port());
    PainelPageState state;
    auto aguarda = injector->get<AguardaSenhas>();
    QSignalSpy changes(aguarda.get(), &AguardaSenhas::mudou);
    QSignalSpy sounds(&state, &PainelPollState::anunciada);
    // True once the panel has learned that this server offers the wait; the server then holds
    // exactly one waiting request.
    QTRY_VERIFY(aguarda->oferecido());
    QTRY_COMPARE(api->waiters().count(), 1);
    // Right after a tick of the timer, so that the next one is far.
    QSignalSpy polls(&state, &PainelPollState::carregou);
    // Waits for a poll, so the timer has just restarted and before is near its full period.
    QVERIFY(polls.wait(5000));
    const int before = state.proximaConsultaEmMs();
    int shownAt = -1;
    connect(&state, &PainelPollState::redrawn, this, [&] {
      // Records the time left at the first redraw that shows only "A1"; the shownAt < 0 check
      // keeps later redraws from overwriting it.
      if (shownAt < 0 && textosDoPainel(state) == QStringList{"A1"}) shownAt = state.proximaConsultaEmMs();
    });
    call("A1");
    QTRY_VERIFY(shownAt >= 0);
    QCOMPARE(changes.size(), 1);
    // Shown before the timer's next poll, which would have restarted its count.
    QVERIFY2(shownAt <= before, qPrintable(QStringLiteral("%1 ms before the next poll, %2 at the call").arg(shownAt).arg(before)));
    QTRY_COMPARE(sounds.size(), 1);
    // The next wait is open again, for the list now shown.
    QTRY_COMPARE(api->waiters().count(), 1);
  }

  // A screen that replaces another opens before the old one goes: the wait
  // carries on for the new one.
  void aNewScreenKeepsTheWait() {
    usePanel(http->port());
    // The new state is created before the old one is destroyed, so a page state exists the whole
    // time.
    auto old = std::make_unique<PainelPageState>();
    auto aguarda = injector->get<AguardaSenhas>();
    QTRY_VERIFY(aguarda->oferecido());
    PainelPageState state;
    old.reset();
    QSignalSpy changes(aguarda.get(), &AguardaSenhas::mudou);
    QTRY_COMPARE(api->waiters().count(), 1);
    call("N1");
    QTRY_COMPARE(changes.size(), 1);
    QTRY_COMPARE(textosDoPainel(state), QStringList{"N1"});
  }

  // Whatever happens to the waiting request, every call is shown and
  // announced, each once.
  void faultsOfTheWaitLeaveThePollAlone_data() {
    // Each row names one fault; the test function runs once per row.
    QTest::addColumn<QString>("fault");
    QTest::newRow("server restarted while panels wait") << "restart";
    QTest::newRow("a proxy that cuts idle connections") << "proxy";
    QTest::newRow("a wait answered with garbage") << "garbage";
  }
  void faultsOfTheWaitLeaveThePollAlone() {
    QFETCH(QString, fault);
    // A 300 ms poll lets three calls recover through polling within QTRY's default 5 s.
    qputenv("VELQUOR_POLL_PERIOD_MS", "300");
    // Scaled down from a proxy's 10 s.
    IdleCuttingProxy proxy(http->port(), 400);
    QVERIFY(proxy.listen());
    // Read by the handler at request time, so it applies from the panel's first wait.
    garbage = fault == "garbage";
    usePanel(fault == "proxy" ? proxy.port() : http->port());
    PainelPageState state;
    QSignalSpy sounds(&state, &PainelPollState::anunciada);
    auto aguarda = injector->get<AguardaSenhas>();
    QTRY_VERIFY(aguarda->oferecido());
    if (fault == "restart") {
      // A request is held when the server is destroyed; the new one listens on the same port, so
      // the panel's stored address still works.
      QTRY_COMPARE(api->waiters().count(), 1);
      const quint16 port = http->port();
      http.reset();
      QVERIFY(startHttp(port));
    }
    if (fault == "proxy") QTRY_VERIFY(proxy.cuts > 0);
    QList<qint64> expected;
    // Three calls F1 to F3: each must come first on the panel, and the announcement count must
    // reach i.
    for (int i = 1; i <= 3; ++i) {
      const QString text = QStringLiteral("F%1").arg(i);
      call(text);
      expected << i;
      QTRY_COMPARE(textosDoPainel(state).value(0), text);
      QTRY_COMPARE(sounds.size(), i);
    }
    QList<qint64> announced;
    // The first argument of each announcement must be 1, 2, 3 in order, so each call is announced
    // once, none is skipped and none is repeated.
    for (const auto& s : sounds) announced << s.at(0).toLongLong();
    QCOMPARE(announced, expected);
  }

  // A server that never offers never gets a waiting request: the panel's
  // requests are its polls and nothing else.
  void otherServersSeeOnlyThePoll() {
    // With a 50 ms poll, ten polls come within about half a second.
    qputenv("VELQUOR_POLL_PERIOD_MS", "50");
    FakeServer fake;
    QVERIFY(fake.start());
    // Every request gets the same success-shaped answer with one ticket.
    fake.setFallback(FakeServer::json(
        "{\"Mensagem\":{\"CodigoRetorno\":1,\"Mensagem\":\"ok\"},\"Senhas\":[{\"SenhaPainelId\":1,\"SenhaPainel\":\"1\","
        "\"CatalogoId\":1,\"DataAdicao\":\"05/03/2024 14:07:09\",\"DataExpiracao\":\"05/03/2024 18:00:00\"}]}"));
    usePanel(fake.port());
    PainelPageState state;
    QSignalSpy polls(&state, &PainelPollState::carregou);
    QTRY_VERIFY(polls.size() >= 10);
    QVERIFY(!injector->get<AguardaSenhas>()->oferecido());
    QVERIFY(!fake.requests().isEmpty());
    // Each request seen must be a GET on the poll path; any waiting request would fail here.
    for (const SeenRequest& r : fake.requests()) {
      QCOMPARE(r.method, QByteArray("GET"));
      QCOMPARE(r.path, QStringLiteral("/datasnap/rest/TServerMethods/SenhasPainel"));
    }
  }

 private:
  bool startHttp(quint16 port) {
    // In garbage mode only the wait path gets status 200 with a body that is not valid JSON; every
    // other path goes to api.
    http = std::make_unique<server::HttpServer>([this](const server::HttpRequest& r) {
      if (garbage && r.path.endsWith("/AguardarSenhas")) return server::HttpResponse(200, "application/json", "{Versao: lixo");
      return api->handle(r);
    });
    // Port 0 picks a free port; the restart row passes the old port so the panel's address stays
    // valid.
    return http->listen(QHostAddress::LocalHost, port);
  }
  void usePanel(quint16 port) {
    // The new injector is made current before the module is entered, so lookups made while
    // entering reach it; any previous injector, module and storage are replaced.
    storage = std::make_shared<TicketStorage>(QStringLiteral("127.0.0.1"), QString::number(port));
    module = std::make_unique<PainelTestModule>(storage);
    injector = std::make_unique<Injector>();
    Injector::setCurrent(injector.get());
    injector->enter(*module);
  }
  void call(const QString& text) {
    // Posts straight to the server, never through the proxy, and uses the current http->port(), so
    // after a restart it reaches the new server.
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1/datasnap/rest/TServerMethods/lancarsenhapainel").arg(http->port())));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* r = net.post(req, QStringLiteral("{\"SenhaPainel\":\"%1\",\"CatalogoId\":0}").arg(text).toUtf8());
    QSignalSpy done(r, &QNetworkReply::finished);
    QVERIFY(done.wait(5000));
    // Each call must be accepted with HTTP 200 within 5 s.
    QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    r->deleteLater();
  }

  PulseSink pulse;
  QTemporaryDir dir;
  int databases = 0;
  server::ServerConfig config;
  std::unique_ptr<server::TicketStore> store;
  std::unique_ptr<server::TicketApi> api;
  std::unique_ptr<server::HttpServer> http;
  bool garbage = false;
  std::shared_ptr<TicketStorage> storage;
  std::unique_ptr<PainelTestModule> module;
  std::unique_ptr<Injector> injector;
  QNetworkAccessManager net;
};

QTEST_MAIN(TestPainelAguarda)
#include "tst_painel_aguarda.moc"
