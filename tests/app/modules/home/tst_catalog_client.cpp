/*
 * Runs HomeBloc through its real catalog use case, repository, CatalogoDatasource and HttpClient
 * against a TLS FakeServer whose certificate comes from a test authority. Data rows check the POST
 * sent for a company and how each reply becomes either SUCCESS with a list or ERROR with a
 * message. Further tests check that certificate verification decides trust, and that a silent
 * server fails at the request limit. They also check that the service address and authority file
 * come from environment variables, and that the company identifier stream replays its latest
 * value.
 */
#include "app/core/http_client.h"
#include "app/modules/home/domain/usecases/buscar_catalogos_impl.h"
#include "app/modules/home/external/catalogo_datasource.h"
#include "app/modules/home/infra/repositories/catalogos_repository_impl.h"
#include "app/modules/home/presenter/home_bloc.h"
#include "app/shared/errors/http_error.h"
#include "app/shared/errors/server_error.h"
#include "support/fake_server.h"
#include "support/state_recorder.h"
#include "support/test_pki.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QTest>

using namespace velquor;

namespace {

const QString kConnection = *ServerError::connectionProblem().message();
// Two catalogs: the first with a null primary colour, the second with no colours at all; both must
// parse.
constexpr char kTwo[] =
    R"({"CodigoRetorno":1,"Mensagem":"ok","Catalogos":[{"CatalogoId":1,"Descricao":"Caixa","NomeArquivoImagem":"caixa.png",)"
    R"("CorPrimaria":null,"CorSecundaria":"ffffff"},{"CatalogoId":2,"Descricao":"Farmácia","NomeArquivoImagem":"f.png"}]})";

// A limitMs of zero keeps the datasource's own limit; a positive value replaces it, so the timeout
// test need not wait 30 seconds.
std::unique_ptr<HomeBloc> makeBloc(const QString& base, const QString& caFile, int limitMs = 0) {
  auto datasource = std::make_shared<CatalogoDatasource>(std::make_shared<HttpClient>(), CatalogoService{base, caFile});
  if (limitMs > 0) datasource->setRequestLimitMs(limitMs);
  return std::make_unique<HomeBloc>(
      std::make_shared<BuscarCatalogosImpl>(std::make_shared<CatalogosRepositoryImpl>(std::move(datasource))));
}

// Accepted, read, and never answered (within any test's lifetime).
const FakeAnswer kNever{200, kTwo, "application/json", 3'600'000};

}  // namespace

class TestCatalogClient : public QObject {
  Q_OBJECT

  TestPki pki_;

 private slots:
  // Every test needs the generated certificates, so a failure here stops the run and shows the
  // generator's error.
  void initTestCase() { QVERIFY2(pki_.ok(), qPrintable(pki_.error())); }

  void answers_data() {
    QTest::addColumn<FakeAnswer>("reply");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("detail");  // success: descriptions joined by ','; failure: its message

    QTest::newRow("two catalogs, one without colour") << FakeServer::json(kTwo) << true << "Caixa,Farmácia";
    // An empty list and a missing list both succeed with no names, so hasCatalogos is false for
    // both.
    QTest::newRow("empty list") << FakeServer::json(R"({"CodigoRetorno":1,"Catalogos":[]})") << true << "";
    QTest::newRow("no list") << FakeServer::json(R"({"CodigoRetorno":1,"Mensagem":"ok"})") << true << "";
    // Code 0 fails even with a valid list and carries the server's message.
    QTest::newRow("code 0 whatever the list")
        << FakeServer::json(R"({"CodigoRetorno":0,"Mensagem":"Empresa sem catálogo","Catalogos":[{"Descricao":"D","NomeArquivoImagem":"i"}]})")
        << false << QStringLiteral("Empresa sem catálogo");
    QTest::newRow("code 0 without text") << FakeServer::json(R"({"CodigoRetorno":0})") << false << "<none>";
    // CodigoRetorno must be a JSON number: the string "1" fails like a transport error.
    QTest::newRow("code \"1\"") << FakeServer::json(R"({"CodigoRetorno":"1","Catalogos":[]})") << false << kConnection;
    // A catalog without NomeArquivoImagem fails the whole answer, not just that entry.
    QTest::newRow("catalog without image")
        << FakeServer::json(R"({"CodigoRetorno":1,"Catalogos":[{"Descricao":"D"}]})") << false << kConnection;
    QTest::newRow("status 202") << FakeServer::json(kTwo, 202) << false << kConnection;
    QTest::newRow("not an object") << FakeServer::json("\"ok\"") << false << kConnection;
  }
  void answers() {
    QFETCH(FakeAnswer, reply);
    QFETCH(bool, success);
    QFETCH(QString, detail);
    FakeServer server;
    QVERIFY(server.startTls(pki_.serverCertificate(), pki_.serverKey()));
    server.enqueue(reply);
    // The client is given the test authority's file, so the handshake with the test server can
    // succeed.
    auto bloc = makeBloc(server.httpsBase(), pki_.caFile());
    StateRecorder states(bloc->listaCatalogosStream());
    if (detail == kConnection)
      QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^CatalogosRepository.getCatalogos failed: .+")));

    // The company id 401 is what the body check below expects as EmpresaId.
    QCoro::waitFor(bloc->listaCatalogosBuscar(401));

    QCOMPARE(server.requests().size(), 1);
    const SeenRequest& seen = server.requests()[0];
    QCOMPARE(seen.method, QByteArray("POST"));
    QCOMPARE(seen.path, QStringLiteral("/scripts64/tavkindeliveryweb64.dll/listarcatalogos"));
    // The body is compact JSON holding only EmpresaId.
    QCOMPARE(seen.body, QByteArray(R"({"EmpresaId":401})"));
    QCOMPARE(seen.contentType, QByteArray("application/json; charset=utf-8"));
    QTRY_COMPARE(states.statuses(), (QList<Status>{Status::LOADING, success ? Status::SUCCESS : Status::ERROR}));
    if (!success) {
      QCOMPARE(states.failureMessage(1), detail);
      QVERIFY(!bloc->hasCatalogos());
      return;
    }
    QStringList names;
    for (const Catalogo& c : bloc->listaCatalogos()) names << c.descricao;
    QCOMPARE(names.join(u','), detail);
    QCOMPARE(bloc->hasCatalogos(), !detail.isEmpty());
    // Even the row with no Catalogos key ends with a present, empty list in the answer.
    QVERIFY(states.states[1].dataAs<ResponseCatalogos>()->catalogos.has_value());
  }

  // Verification stays on: only the configured authority (or the system's)
  // makes the service trusted.
  void certificates_data() {
    QTest::addColumn<int>("trust");  // 0 our authority, 1 none extra, 2 an unrelated one, 3 plain http
    QTest::addColumn<bool>("success");
    QTest::newRow("trusted authority") << 0 << true;
    QTest::newRow("system authorities only") << 1 << false;
    QTest::newRow("unrelated authority") << 2 << false;
    QTest::newRow("http address") << 3 << false;
  }
  void certificates() {
    QFETCH(int, trust);
    QFETCH(bool, success);
    FakeServer server;
    QVERIFY(server.startTls(pki_.serverCertificate(), pki_.serverKey()));
    server.setFallback(FakeServer::json(kTwo));
    // Trust 0 passes the test authority and 2 an unrelated one; 1 and 3 pass an empty file name,
    // which leaves only the system authorities.
    const QString ca = trust == 0 ? pki_.caFile() : trust == 2 ? pki_.otherCaFile() : QString();
    QString base = server.httpsBase();
    // Plain http against the TLS server must fail too.
    if (trust == 3) base.replace(QStringLiteral("https:"), QStringLiteral("http:"));
    auto bloc = makeBloc(base, ca);
    if (!success) QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("getCatalogos failed")));
    QCoro::waitFor(bloc->listaCatalogosBuscar(7));
    QCOMPARE(bloc->hasCatalogos(), success);
    // The server records no request for any failing row, since nothing gets past the handshake.
    QCOMPARE(server.requests().size(), success ? 1 : 0);
    const ResponseState& last = bloc->listaCatalogosStream().value();
    QCOMPARE(last.status, success ? Status::SUCCESS : Status::ERROR);
    if (!success) QCOMPARE(last.dataAs<Failure>()->message(), kConnection);
  }

  // A service that takes the request and never answers must not hold the
  // start screen for ever: the whole request is bounded, and then it fails
  // like a refused one, console line included.
  void aServiceThatNeverAnswersFailsAtTheLimit() {
    // The default limit is 30000 ms; this test lowers it to 300 ms so that it finishes quickly.
    QCOMPARE(CatalogoDatasource::kRequestLimitMs, 30000);
    FakeServer server;
    QVERIFY(server.startTls(pki_.serverCertificate(), pki_.serverKey()));
    server.setFallback(kNever);
    auto bloc = makeBloc(server.httpsBase(), pki_.caFile(), 300);
    StateRecorder states(bloc->listaCatalogosStream());
    // The logged failure must name the 300 ms limit.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^CatalogosRepository.getCatalogos failed: .*300 ms")));

    // The task is kept but not awaited; the QTRY below runs the event loop, for up to 10 s, until
    // the limit fires.
    auto call = bloc->listaCatalogosBuscar(401);
    QTRY_COMPARE_WITH_TIMEOUT(states.statuses(), (QList<Status>{Status::LOADING, Status::ERROR}), 10000);
    QCOMPARE(server.requests().size(), 1);  // it did get through: the answer is what never came
    QCOMPARE(states.failureMessage(1), kConnection);
    QVERIFY(!bloc->hasCatalogos());
  }

  void addressAndAuthorityComeFromTheEnvironmentWhenSet() {
    // fromBuild reads both variables; they are unset right after, so later tests in this process
    // see neither.
    qputenv("VELQUOR_CATALOG_URL", "https://127.0.0.1:9/");
    qputenv("VELQUOR_CATALOG_CA_FILE", "/tmp/ca.pem");
    const CatalogoService s = CatalogoService::fromBuild();
    qunsetenv("VELQUOR_CATALOG_URL");
    qunsetenv("VELQUOR_CATALOG_CA_FILE");
    QCOMPARE(s.caFile, QStringLiteral("/tmp/ca.pem"));
    // The endpoint is the base plus the listarcatalogos path, and the base's trailing slash is not
    // doubled.
    QCOMPARE(s.endpoint(), QUrl(QStringLiteral("https://127.0.0.1:9/scripts64/tavkindeliveryweb64.dll/listarcatalogos")));
    // A build without an address asks nobody.
    QVERIFY_THROWS_EXCEPTION(HttpError, (CatalogoService{QString(), QString()}.endpoint()));
  }

  void theCompanyIdentifierIsReplayed() {
    auto bloc = makeBloc(QStringLiteral("https://127.0.0.1:9"), {});
    // Two values are published before anyone listens; the listener gets only 401, the latest.
    bloc->changeEmpresaId(0);
    bloc->changeEmpresaId(401);
    QObject context;
    QList<qint64> got;
    bloc->empresaIdStream().listen(&context, [&](qint64 id) { got << id; });
    QTRY_COMPARE(got, QList<qint64>{401});
    QCOMPARE(bloc->empresaId(), 401);
  }
};

QTEST_GUILESS_MAIN(TestCatalogClient)
#include "tst_catalog_client.moc"
