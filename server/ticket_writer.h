#pragma once

#include "server/ticket_store.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

namespace velquor::server {

// Stores calls and withdrawals on a thread of its own, through a database
// session of its own: a durable commit (an fsync on SQLite, a round trip to
// PostgreSQL) then holds up only the keypad waiting for it, while the panels'
// polls go on being answered. Changes are made one at a time, in the order
// they were asked for.
class TicketWriter : public QObject {
 public:
  struct Outcome {
    std::optional<StoredTicket> ticket;                  // a call that was stored
    std::optional<TicketStore::Withdrawal> withdrawal;   // a withdrawal's result
    bool reachable = true;  // false: the database was away, nothing was done
    QString error;
  };
  using Done = std::function<void(const Outcome&)>;

  explicit TicketWriter(QObject* parent = nullptr);
  // Lets the changes already asked for finish (each one committed or not),
  // without telling anybody.
  ~TicketWriter() override;

  // Opens the writer's own session on a database the reading store has
  // already opened (and brought up to date). Blocks until done.
  bool open(const QString& database, const QString& password = {});
  QString error() const { return error_; }

  // `done` runs on this object's thread once the change is committed or has
  // failed.
  void call(const QString& text, qint64 catalogoId, const QDateTime& now, int minutes, Done done);
  void withdraw(qint64 id, const QDateTime& now, Done done);

 private:
  void run(std::function<Outcome(TicketStore&)> job, Done done);

  QThread thread_;
  QObject* worker_ = nullptr;  // lives on thread_; owns the store there
  std::unique_ptr<TicketStore> store_;  // made, used and destroyed on thread_
  QString error_;
};

}  // namespace velquor::server
