#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <variant>

struct pg_conn;

namespace velquor::server {

struct StoredTicket {
  qint64 id = 0;
  QString text;
  qint64 catalogoId = 0;
  QDateTime added;
  QDateTime expires;
  std::optional<QDateTime> withdrawn;
  bool operator==(const StoredTicket&) const = default;
};

// "postgresql://user@host:port/dbname": the parts a connection needs. A
// password inside the URL is refused, so that the URL can be printed.
struct PostgresUrl {
  QString user;
  QString host;
  int port = 5432;
  QString database;
};
bool isPostgresUrl(const QString& database);
// The parsed URL, or the error text (which never repeats a password).
std::variant<PostgresUrl, QString> parsePostgresUrl(const QString& url);

// The tickets, in a SQLite file (the embedded default) or in PostgreSQL, which
// several instances may share. Every change is committed (with a full sync on
// SQLite) before it is acknowledged, so a called ticket survives a crash.
class TicketStore {
 public:
  enum class Withdrawal { Done, NotFound, AlreadyWithdrawn };
  // A reader listens for the other instances' changes; a writer only writes.
  enum class Session { Reader, Writer };

  TicketStore();
  TicketStore(const TicketStore&) = delete;
  TicketStore& operator=(const TicketStore&) = delete;
  ~TicketStore();

  // Opens (creating if needed) the SQLite file or the postgresql:// database
  // and brings its schema up to date. Without a password libpq looks in
  // PGPASSWORD and ~/.pgpass. False with error() set on failure.
  bool open(const QString& database, const QString& password = {}, Session session = Session::Reader);
  QString error() const { return error_; }
  // Grows with every change to the tickets, also one made by another instance
  // on the same PostgreSQL; answers built from the tickets can be reused while
  // it stays the same.
  quint64 version() const { return version_; }
  // A change committed through another session of this instance.
  void noteChange() { ++version_; }
  // False while the PostgreSQL connection is lost; asking tries to reconnect,
  // at most once a second so that a dead host cannot stall the server. Asked
  // before every answer: it also takes in the other instances' changes.
  bool available();

  std::optional<StoredTicket> call(const QString& text, qint64 catalogoId, const QDateTime& now, int minutes);
  std::optional<Withdrawal> withdraw(qint64 id, const QDateTime& now);
  // Called tickets neither withdrawn nor expired at `now`, newest first.
  std::optional<QList<StoredTicket>> active(const QDateTime& now);
  // The last `count` tickets, newest first, withdrawn ones included.
  std::optional<QList<StoredTicket>> history(int count);
  // The schema version the database is at.
  int schemaVersion();

  static int latestSchemaVersion();
  static constexpr int kRetryMs = 1000;

 private:
  QSqlDatabase db() const { return QSqlDatabase::database(connection_, false); }
  bool connect();
  bool migrate();
  void failed(const QString& why);
  bool begin(QSqlDatabase& db);
  bool commitChange(QSqlDatabase& db);
  bool current();
  void takeIn();
  void lost(const QString& why);
  std::optional<QList<StoredTicket>> select(const QString& sql, const QVariantList& args);

  QString connection_;
  QString error_;
  quint64 version_ = 0;
  bool postgres_ = false;
  bool listens_ = true;
  bool up_ = false;
  QDateTime nextAttempt_;
  ::pg_conn* conn_ = nullptr;  // the session behind the driver, for its notifications
  std::unique_ptr<QSocketNotifier> incoming_;  // ready to read on that session
  QObject listener_;
  QTimer watch_;  // reconnects while the database is away
};

}  // namespace velquor::server
