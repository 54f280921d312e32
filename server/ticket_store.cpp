/*
 * Keeps tickets in a SQLite table through Qt SQL, under a connection name unique to each store
 * object. open() creates the connection and the schema, call() inserts, withdraw() marks a
 * withdrawal, and active() and history() read through select(). Each successful change raises
 * version_, which callers compare to reuse answers. Each failure keeps the driver's message in
 * error_ and returns false or nullopt.
 */
#include "ticket_store.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace velquor::server {

namespace {
// Times are kept as UTC milliseconds; answers render them in local time.
QVariant toDb(const QDateTime& t) { return t.toMSecsSinceEpoch(); }
// A NULL reads as 0 here, so callers check for NULL first, as select() does for data_retirada.
QDateTime fromDb(const QVariant& v) { return QDateTime::fromMSecsSinceEpoch(v.toLongLong()); }
}  // namespace

TicketStore::~TicketStore() {
  if (connection_.isEmpty()) return;
  // Passing false fetches the handle without opening a connection that is not open.
  QSqlDatabase::database(connection_, false).close();
  // Removal comes after the close, once the temporary handle above is gone.
  QSqlDatabase::removeDatabase(connection_);
}

bool TicketStore::open(const QString& path) {
  // A random suffix keeps each store's connection name distinct, so several stores can be open in
  // one process.
  connection_ = QStringLiteral("tickets-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
  db.setDatabaseName(path);
  if (!db.open()) {
    error_ = db.lastError().text();
    return false;
  }
  QSqlQuery q(db);
  // WAL lets reads go on while a write commits, synchronous=FULL syncs every commit, and
  // busy_timeout waits up to 5000 ms for another connection's lock instead of failing at once.
  const char* setup[] = {
      "PRAGMA journal_mode=WAL",
      "PRAGMA synchronous=FULL",
      "PRAGMA busy_timeout=5000",
      "CREATE TABLE IF NOT EXISTS senhas ("
      " id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " senha TEXT NOT NULL,"
      " catalogo_id INTEGER NOT NULL,"
      " data_adicao INTEGER NOT NULL,"
      " data_expiracao INTEGER NOT NULL,"
      " data_retirada INTEGER)",
      "CREATE INDEX IF NOT EXISTS senhas_abertas ON senhas (data_retirada, data_expiracao)",
  };
  // Stops at the first failing statement; the statements before it stay applied.
  for (const char* sql : setup) {
    if (!q.exec(QString::fromLatin1(sql))) {
      error_ = q.lastError().text();
      return false;
    }
  }
  return true;
}

std::optional<StoredTicket> TicketStore::call(const QString& text, qint64 catalogoId, const QDateTime& now,
                                              int minutes) {
  QSqlQuery q(QSqlDatabase::database(connection_));
  q.prepare(QStringLiteral(
      "INSERT INTO senhas (senha, catalogo_id, data_adicao, data_expiracao) VALUES (?, ?, ?, ?)"));
  // For example, 10:00 with 15 minutes expires at 10:15; the qint64 cast keeps a large minute
  // count from overflowing int.
  const QDateTime expires = now.addSecs(qint64(minutes) * 60);
  q.addBindValue(text);
  q.addBindValue(catalogoId);
  q.addBindValue(toDb(now));
  q.addBindValue(toDb(expires));
  if (!q.exec()) {
    error_ = q.lastError().text();
    return std::nullopt;
  }
  ++version_;
  return StoredTicket{q.lastInsertId().toLongLong(), text, catalogoId, now, expires, std::nullopt};
}

std::optional<TicketStore::Withdrawal> TicketStore::withdraw(qint64 id, const QDateTime& now) {
  QSqlQuery q(QSqlDatabase::database(connection_));
  // The IS NULL condition means a second withdrawal changes no row; the lookup below tells that
  // case apart from an unknown id.
  q.prepare(QStringLiteral("UPDATE senhas SET data_retirada = ? WHERE id = ? AND data_retirada IS NULL"));
  q.addBindValue(toDb(now));
  q.addBindValue(id);
  if (!q.exec()) {
    error_ = q.lastError().text();
    return std::nullopt;
  }
  if (q.numRowsAffected() == 1) {
    ++version_;
    return Withdrawal::Done;
  }
  QSqlQuery exists(QSqlDatabase::database(connection_));
  exists.prepare(QStringLiteral("SELECT 1 FROM senhas WHERE id = ?"));
  exists.addBindValue(id);
  if (!exists.exec()) {
    error_ = exists.lastError().text();
    return std::nullopt;
  }
  return exists.next() ? Withdrawal::AlreadyWithdrawn : Withdrawal::NotFound;
}

std::optional<QList<StoredTicket>> TicketStore::active(const QDateTime& now) {
  // The strict > treats a ticket expiring exactly at now as gone, which matches the cache in
  // senhasPainel() being rebuilt at that same instant.
  return select(QStringLiteral("SELECT id, senha, catalogo_id, data_adicao, data_expiracao, data_retirada"
                               " FROM senhas WHERE data_retirada IS NULL AND data_expiracao > ?"
                               " ORDER BY id DESC"),
                {toDb(now)});
}

std::optional<QList<StoredTicket>> TicketStore::history(int count) {
  return select(QStringLiteral("SELECT id, senha, catalogo_id, data_adicao, data_expiracao, data_retirada"
                               " FROM senhas ORDER BY id DESC LIMIT ?"),
                {count});
}

std::optional<QList<StoredTicket>> TicketStore::select(const QString& sql, const QVariantList& args) {
  QSqlQuery q(QSqlDatabase::database(connection_));
  // Forward-only, since rows are read once, in order.
  q.setForwardOnly(true);
  q.prepare(sql);
  for (const auto& a : args) q.addBindValue(a);
  if (!q.exec()) {
    error_ = q.lastError().text();
    return std::nullopt;
  }
  QList<StoredTicket> out;
  while (q.next()) {
    StoredTicket t{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toLongLong(),
                   fromDb(q.value(3)), fromDb(q.value(4)), std::nullopt};
    if (!q.value(5).isNull()) t.withdrawn = fromDb(q.value(5));
    out << t;
  }
  return out;
}

}  // namespace velquor::server
