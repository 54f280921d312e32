// velquor-server: the ticket server for Velquor panels and keypads.
#include "app/core/logging.h"
#include "server/epoll_dispatcher.h"
#include "server/http_server.h"
#include "server/monitor.h"
#include "server/server_config.h"
#include "server/ticket_api.h"
#include "server/ticket_store.h"
#include "server/ticket_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>

#include <csignal>
#include <cstdio>

namespace {

// Installed for SIGTERM and SIGINT below, so either signal makes QCoreApplication::exec return and
// main unwinds through the destructors of its locals.
void quitOnSignal(int) { QCoreApplication::quit(); }

// Fills tls from the PEM chain and key named in the configuration. On false, error names the file
// that failed and tls is left untouched.
bool loadTls(const velquor::server::ServerConfig& config, QSslConfiguration& tls, QString& error) {
  const auto chain = QSslCertificate::fromPath(config.tlsCertificate, QSsl::Pem);
  QFile keyFile(config.tlsKey);
  if (chain.isEmpty()) {
    error = QStringLiteral("no certificate in ") + config.tlsCertificate;
    return false;
  }
  if (!keyFile.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("cannot read key ") + config.tlsKey;
    return false;
  }
  QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
  if (key.isNull()) {
    // The RSA attempt has already read the file, so it is rewound before the key is tried again as
    // EC.
    keyFile.seek(0);
    key = QSslKey(&keyFile, QSsl::Ec, QSsl::Pem);
  }
  if (key.isNull()) {
    error = QStringLiteral("no usable private key in ") + config.tlsKey;
    return false;
  }
  // Starts from Qt's defaults, so only the local certificate chain, the key and the peer mode
  // differ from them.
  tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificateChain(chain);
  tls.setPrivateKey(key);
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients are not asked for certificates
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  velquor::useMessagePattern();
  // A thousand panels keep a thousand connections open.
  QCoreApplication::setEventDispatcher(new velquor::server::EpollDispatcher);
  // The dispatcher is set before the application object exists, because Qt only takes a dispatcher
  // installed beforehand for the main thread's loop.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("velquor-server"));
  using namespace velquor::server;
  using velquor::Catalogo;

  ServerConfig config;
  // An empty error means help was printed, so the exit is 0; configuration errors exit with 2,
  // failures to open or listen with 1.
  if (auto error = loadConfig(QCoreApplication::arguments(), config)) {
    if (error->isEmpty()) return 0;  // --help was printed
    std::fprintf(stderr, "velquor-server: %s\n", qPrintable(*error));
    return 2;
  }
  // A postgresql:// URL holds no password (the configuration refuses one), so it can be shown.
  const bool postgres = isPostgresUrl(config.database);
  // Used only in messages; a file path is shown absolute so the log says which file was meant.
  const QString databaseName = postgres ? config.database : QFileInfo(config.database).absoluteFilePath();
  // For a file database the folder is created first, so opening does not fail on a missing
  // directory.
  if (!postgres) QDir().mkpath(QFileInfo(config.database).absolutePath());
  TicketStore store;
  if (!store.open(config.database, config.databasePassword)) {
    std::fprintf(stderr, "velquor-server: cannot open database %s: %s\n", qPrintable(databaseName),
                 qPrintable(store.error()));
    return 1;
  }
  // Calls and withdrawals are committed off the thread that answers the panels.
  TicketWriter writer;
  // The writer opens its own connection to the same database and reports its own error.
  if (!writer.open(config.database, config.databasePassword)) {
    std::fprintf(stderr, "velquor-server: cannot open database %s: %s\n", qPrintable(databaseName),
                 qPrintable(writer.error()));
    return 1;
  }
  TicketApi api(store, config);
  api.setWriter(&writer);
  // Every ticket request passes through the monitor before the api. The open-ticket count asks the
  // store for tickets active now, and a failed read gives nullopt, which leaves the metric out.
  Monitor monitor([&api](const HttpRequest& r) { return api.handle(r); },
                  {config.allow, config.monitorAllow, config.monitorSilence}, [&store]() -> std::optional<qsizetype> {
                    const auto open = store.active(QDateTime::currentDateTime());
                    return open ? std::optional(open->size()) : std::nullopt;
                  });
  // The lambdas hold references to locals that live until exec returns, which outlasts every
  // request.
  HttpServer tickets([&monitor](const HttpRequest& r) { return monitor.handle(r); });
  if (!tickets.listen(config.address, config.port)) {
    std::fprintf(stderr, "velquor-server: cannot listen on %s:%d: %s\n", qPrintable(config.address.toString()),
                 config.port, qPrintable(tickets.errorString()));
    return 1;
  }
  std::printf("velquor-server: tickets on http://%s:%d%s (database %s)\n", qPrintable(config.address.toString()),
              tickets.port(), kTicketPrefix, qPrintable(databaseName));

  // Loopback binds are exempt, since only local clients could reach them.
  if (config.allow.isEmpty() && !config.address.isLoopback())
    qCWarning(velquor::lcServer).noquote() << "server: listening on" << config.address.toString()
                                           << "with no allow list: every client on the network may call and "
                                              "withdraw tickets (set allow to restrict them)";

  std::unique_ptr<HttpServer> catalogServer;
  // With catalogPort at 0, catalogServer stays null and no catalog listener starts; otherwise
  // catalogs are served over TLS only.
  if (config.catalogPort != 0) {
    QMap<qint64, QList<Catalogo>> catalogs;
    if (auto error = loadCatalogs(config.catalogsFile, catalogs)) {
      std::fprintf(stderr, "velquor-server: %s\n", qPrintable(*error));
      return 2;
    }
    QSslConfiguration tls;
    QString tlsError;
    if (!loadTls(config, tls, tlsError)) {
      std::fprintf(stderr, "velquor-server: %s\n", qPrintable(tlsError));
      return 2;
    }
    auto catalogApi = std::make_shared<CatalogApi>(std::move(catalogs));
    // The handler owns catalogApi through the shared pointer, so the api lives as long as the
    // handler does.
    catalogServer = std::make_unique<HttpServer>([catalogApi](const HttpRequest& r) { return catalogApi->handle(r); });
    catalogServer->setTls(tls);
    if (!catalogServer->listen(config.catalogAddress, config.catalogPort)) {
      std::fprintf(stderr, "velquor-server: cannot listen on %s:%d: %s\n",
                   qPrintable(config.catalogAddress.toString()), config.catalogPort,
                   qPrintable(catalogServer->errorString()));
      return 1;
    }
    std::printf("velquor-server: catalogs on https://%s:%d%s\n", qPrintable(config.catalogAddress.toString()),
                catalogServer->port(), kCatalogPath);
  }
  // stdout is flushed before the loop starts, so the startup lines appear at once even when stdout
  // is a pipe.
  std::fflush(stdout);
  std::signal(SIGTERM, quitOnSignal);
  std::signal(SIGINT, quitOnSignal);
  return QCoreApplication::exec();
}
