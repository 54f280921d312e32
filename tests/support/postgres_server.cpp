/*
 * Runs a throwaway PostgreSQL cluster for tests. The constructor reserves a port; start creates
 * the cluster with initdb on its first call and then launches it with pg_ctl; stop shuts it down;
 * the destructor stops it if it is still running. Every tool runs through run, which switches to
 * the postgres user when the process is root and keeps the tool's output in error_ on failure.
 * createDatabase connects over TCP with the password and creates a new numbered database on each
 * call.
 */
#include "postgres_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>

#include <unistd.h>

namespace {
const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin/");
}

PostgresServer::PostgresServer() {
  // port_ stays 0 when listen fails, and start then refuses to run.
  QTcpServer probe;
  if (probe.listen(QHostAddress::LocalHost, 0)) port_ = probe.serverPort();
}

PostgresServer::~PostgresServer() {
  if (running_) stop();
}

bool PostgresServer::run(const QString& binary, const QStringList& arguments) {
  QProcess p;
  p.setWorkingDirectory(dir_.path());
  // Merged channels put stderr into readAll, so the error text carries the tool's own messages.
  p.setProcessChannelMode(QProcess::MergedChannels);
  // As root, runuser runs the binary from kBin as the postgres user with the same arguments;
  // otherwise the binary runs directly.
  if (geteuid() == 0)
    p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                                                   kBin + binary} + arguments);
  else
    p.start(kBin + binary, arguments);
  // A timeout after 60 s, a crash or a non-zero exit code all count as failure.
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    error_ = QStringLiteral("%1 failed: %2 %3").arg(binary, p.errorString(), QString::fromLocal8Bit(p.readAll()));
    return false;
  }
  return true;
}

bool PostgresServer::start() {
  if (!dir_.isValid() || port_ == 0) {
    error_ = QStringLiteral("no temporary folder or no free port");
    return false;
  }
  const QString cluster = dir_.filePath(QStringLiteral("pg"));
  // created_ makes a start after stop reuse the existing cluster and only launch it again.
  if (!created_) {
    // The postgres user must reach its folder inside ours.
    QFile::setPermissions(dir_.path(), QFile::permissions(dir_.path()) | QFile::ExeGroup | QFile::ExeOther);
    QDir().mkpath(cluster);
    QFile pw(passwordFile());
    if (!pw.open(QIODevice::WriteOnly) || pw.write(password().toUtf8() + '\n') < 0) {
      error_ = QStringLiteral("cannot write ") + passwordFile();
      return false;
    }
    pw.close();
    // The password file stays readable by others because initdb, run as postgres under root, reads
    // it through --pwfile.
    pw.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    // Only as root does the cluster folder change owner; otherwise the current user already owns
    // it.
    if (geteuid() == 0 && QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres"), cluster}) != 0) {
      error_ = QStringLiteral("cannot give %1 to the postgres user").arg(cluster);
      return false;
    }
    // Trust on the socket of its own folder only; TCP asks for the password.
    if (!run(QStringLiteral("initdb"), {QStringLiteral("-D"), cluster + QStringLiteral("/data"), QStringLiteral("-U"), user(),
                                        QStringLiteral("--pwfile=") + passwordFile(), QStringLiteral("--auth-local=trust"),
                                        QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("-E"),
                                        QStringLiteral("UTF8"), QStringLiteral("--no-sync")}))
      return false;
    created_ = true;
  }
  // fsync off: the tests kill our server, never PostgreSQL or the machine.
  const QString options = QStringLiteral("-p %1 -c listen_addresses=127.0.0.1 -c unix_socket_directories=%2"
                                         " -c fsync=off -c full_page_writes=off -c max_connections=60")
                              .arg(port_)
                              .arg(cluster);
  // With -w and -t 60, pg_ctl waits up to 60 s until the server accepts connections; the options
  // keep TCP on loopback and put the socket in the cluster folder.
  if (!run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), cluster + QStringLiteral("/data"), QStringLiteral("-l"),
                                      cluster + QStringLiteral("/log"), QStringLiteral("-w"), QStringLiteral("-t"),
                                      QStringLiteral("60"), QStringLiteral("-o"), options, QStringLiteral("start")}))
    return false;
  // running_ is set only after pg_ctl reported success, so the destructor never tries to stop a
  // server that did not come up.
  running_ = true;
  return true;
}

bool PostgresServer::stop() {
  // When pg_ctl fails, running_ stays true, so the destructor tries to stop the server again.
  if (!run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), dir_.filePath(QStringLiteral("pg/data")), QStringLiteral("-m"),
                                      QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")}))
    return false;
  running_ = false;
  return true;
}

QString PostgresServer::url(const QString& database) const {
  return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(user()).arg(port_).arg(database);
}

QString PostgresServer::createDatabase() {
  // Names run t1, t2 and so on per object; the counter rises even when creation fails, so a name
  // is never tried twice.
  const QString name = QStringLiteral("t%1").arg(++databases_);
  const QString connection = QStringLiteral("postgres-fixture");
  bool ok = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(port_);
    db.setUserName(user());
    db.setPassword(password());
    // Connects to the postgres maintenance database, since the new database does not exist yet.
    db.setDatabaseName(QStringLiteral("postgres"));
    ok = db.open();
    if (ok) {
      QSqlQuery q(db);
      ok = q.exec(QStringLiteral("CREATE DATABASE ") + name);
      if (!ok) error_ = q.lastError().text();
    } else {
      error_ = db.lastError().text();
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(connection);
  // An empty QString signals failure, with error_ holding the driver's message.
  return ok ? url(name) : QString();
}
