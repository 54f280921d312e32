#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace velquor::server {

struct StoredTicket {
  qint64 id = 0;
  QString text;
  qint64 catalogoId = 0;
  QDateTime added;
  QDateTime expires;
  std::optional<QDateTime> withdrawn;
};

// The tickets, in SQLite. Every change is committed with a full sync before it
// is acknowledged, so a called ticket survives a crash or a power cut.
class TicketStore {
 public:
  enum class Withdrawal { Done, NotFound, AlreadyWithdrawn };

  TicketStore() = default;
  TicketStore(const TicketStore&) = delete;
  TicketStore& operator=(const TicketStore&) = delete;
  ~TicketStore();

  // Opens (creating if needed) the database file. False with error() set on failure.
  bool open(const QString& path);
  QString error() const { return error_; }
  // Grows with every stored change; answers built from the tickets can be
  // reused while it stays the same.
  quint64 version() const { return version_; }

  std::optional<StoredTicket> call(const QString& text, qint64 catalogoId, const QDateTime& now, int minutes);
  std::optional<Withdrawal> withdraw(qint64 id, const QDateTime& now);
  // Called tickets neither withdrawn nor expired at `now`, newest first.
  std::optional<QList<StoredTicket>> active(const QDateTime& now);
  // The last `count` tickets, newest first, withdrawn ones included.
  std::optional<QList<StoredTicket>> history(int count);

 private:
  std::optional<QList<StoredTicket>> select(const QString& sql, const QVariantList& args);

  QString connection_;
  QString error_;
  quint64 version_ = 0;
};

}  // namespace velquor::server
