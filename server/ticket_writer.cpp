/*
 * Runs ticket changes on a dedicated thread, through a TicketStore created, used and destroyed
 * there. Each request queues a lambda to worker_, a plain QObject moved to that thread, so jobs
 * run one after another in queue order. Each result is posted back to the writer object, so the
 * done callback runs on the writer's own thread. open() blocks until the session is ready, and the
 * destructor queues the shutdown behind the jobs already pending.
 */
#include "server/ticket_writer.h"

#include <QMetaObject>

namespace velquor::server {

TicketWriter::TicketWriter(QObject* parent) : QObject(parent) {
  thread_.setObjectName(QStringLiteral("velquor-writer"));
  // Created without a parent so it can be moved to thread_; the destructor deletes it after the
  // thread has stopped.
  worker_ = new QObject;
  worker_->moveToThread(&thread_);
  thread_.start();
}

TicketWriter::~TicketWriter() {
  // Behind every change already queued: the session closes on its own thread.
  QMetaObject::invokeMethod(worker_, [this] {
    store_.reset();
    QThread::currentThread()->quit();
  });
  thread_.wait();
  delete worker_;
}

bool TicketWriter::open(const QString& database, const QString& password) {
  bool opened = false;
  // BlockingQueuedConnection waits for the lambda to finish, which is why it may capture locals by
  // reference; open() must therefore not be called from thread_ itself.
  QMetaObject::invokeMethod(
      worker_,
      [&] {
        store_ = std::make_unique<TicketStore>();
        opened = store_->open(database, password, TicketStore::Session::Writer);
        if (!opened) {
          error_ = store_->error();
          store_.reset();
        }
      },
      Qt::BlockingQueuedConnection);
  return opened;
}

void TicketWriter::run(std::function<Outcome(TicketStore&)> job, Done done) {
  QMetaObject::invokeMethod(worker_, [this, job = std::move(job), done = std::move(done)]() mutable {
    Outcome outcome;
    // With no store, because open() failed or was never called, or with the database lost, the job
    // is skipped and the outcome is marked unreachable.
    if (!store_ || !store_->available()) {
      outcome.reachable = false;
      outcome.error = store_ ? store_->error() : QStringLiteral("the writer has no database");
    } else {
      outcome = job(*store_);
      // Neither stored nor answered: say why, and whether the database is still there.
      if (!outcome.ticket && !outcome.withdrawal) {
        outcome.error = store_->error();
        outcome.reachable = store_->available();
      }
    }
    // This object outlives the thread, so it can carry the answer back.
    QMetaObject::invokeMethod(this, [done = std::move(done), outcome] { done(outcome); }, Qt::QueuedConnection);
  });
}

void TicketWriter::call(const QString& text, qint64 catalogoId, const QDateTime& now, int minutes, Done done) {
  run(
      [=](TicketStore& store) {
        Outcome o;
        o.ticket = store.call(text, catalogoId, now, minutes);
        return o;
      },
      std::move(done));
}

void TicketWriter::withdraw(qint64 id, const QDateTime& now, Done done) {
  run(
      [=](TicketStore& store) {
        Outcome o;
        o.withdrawal = store.withdraw(id, now);
        return o;
      },
      std::move(done));
}

}  // namespace velquor::server
