#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A PostgreSQL of the test's own: a new cluster in a temporary folder, on a
// free port of 127.0.0.1, asking for a password over TCP. As root (here and in
// CI) the postgres binaries run as the postgres system user, since initdb
// refuses root. Stopped, and its folder removed, with the object.
class PostgresServer {
 public:
  PostgresServer();
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // Creates the cluster on first use and starts it; waits until it accepts connections.
  bool start();
  // A fast shutdown: open sessions are ended, as when an operator restarts it.
  bool stop();
  QString error() const { return error_; }
  bool running() const { return running_; }

  quint16 port() const { return port_; }
  static QString user() { return QStringLiteral("velquor"); }
  QString password() const { return QStringLiteral("s3nha-do-banco"); }
  // A file holding the password, as database-password-file takes it.
  QString passwordFile() const { return dir_.filePath(QStringLiteral("password")); }
  // postgresql://velquor@127.0.0.1:port/name
  QString url(const QString& database) const;
  // A new, empty database; its URL, or an empty text with error() set.
  QString createDatabase();

 private:
  bool run(const QString& binary, const QStringList& arguments);

  QTemporaryDir dir_;
  QString error_;
  quint16 port_ = 0;
  bool created_ = false;
  bool running_ = false;
  int databases_ = 0;
};
