/*
 * Serves settings reads and writes over a SettingsFile, running every operation through one
 * first-in, first-out queue of suspended coroutines. The constructor schedules open() on the event
 * loop, and until it finishes each operation's Turn suspends and queues its handle. open() then
 * sets readiness and resumes the queue through runWaiting(), so operations run in the order they
 * were issued and a get sees an earlier put. Destruction marks the store Failed and drains the
 * queue, so operations still waiting finish with empty results.
 */
#include "local_storage_hive.h"

#include "app/core/logging.h"

#include <QDebug>
#include <QStandardPaths>
#include <QTimer>

#include "settings_file.h"

namespace velquor {

LocalStorageHive::LocalStorageHive(QString folder, QObject* parent)
    : ILocalStorage(parent),
      folder_(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                               : std::move(folder)) {
  // The constructor returns before opening, so slots connected right after construction still
  // receive ready or failed.
  QTimer::singleShot(0, this, &LocalStorageHive::open);
}

LocalStorageHive::~LocalStorageHive() {
  // Nobody waits for ever: what still waits finishes as on a failed store.
  file_.reset();
  readiness_ = Readiness::Failed;
  // An error from a failed open is kept; only a store that never failed reports Closed.
  if (!openError_) openError_ = StorageError{StorageError::Kind::Closed, QStringLiteral("the store was closed")};
  runWaiting();
}

void LocalStorageHive::open() {
  auto opened = SettingsFile::open(folder_);
  if (opened) {
    file_ = std::move(*opened);
    readiness_ = Readiness::Ready;
  } else {
    openError_ = opened.error();
    readiness_ = Readiness::Failed;
    qCWarning(lcSettings).noquote() << "settings: cannot open:" << opened.error().message;
  }
  // Queued operations run before ready or failed is emitted.
  runWaiting();
  if (readiness_ == Readiness::Ready)
    emit ready();
  else
    emit failed(openError_->message);
}

void LocalStorageHive::runWaiting() {
  // Operations resumed here may issue new ones; those queue behind the rest.
  running_ = true;
  while (!waiting_.empty()) {
    const std::coroutine_handle<> next = waiting_.front();
    waiting_.pop_front();
    next.resume();
  }
  running_ = false;
}

bool LocalStorageHive::Turn::await_ready() const noexcept {
  // Also suspends while runWaiting is draining, so an operation issued from a resumed one joins
  // the back of the queue.
  return store->readiness_ != Readiness::Pending && !store->running_;
}

void LocalStorageHive::Turn::await_suspend(std::coroutine_handle<> waiting) {
  store->waiting_.push_back(waiting);
}

QCoro::Task<QString> LocalStorageHive::get(QString key) {
  co_await Turn{this};
  // file_ is null after a failed open or during destruction, so the result is "".
  if (!file_) co_return QString();
  const auto value = file_->value(key.toUtf8());
  co_return value ? QString::fromUtf8(*value) : QString();
}

QCoro::Task<void> LocalStorageHive::put(QString key, QString value) {
  co_await Turn{this};
  if (!file_) {
    qCWarning(lcSettings).noquote() << "settings: not stored, the store is not open:" << key;
    co_return;
  }
  // A failed put leaves the file and value unchanged, and the task still completes.
  if (auto written = file_->put(key.toUtf8(), value.toUtf8()); !written) {
    qCWarning(lcSettings).noquote() << "settings:" << written.error().message;
    emit writeFailed(key, written.error().message);
  }
}

QCoro::Task<bool> LocalStorageHive::whenOpen() {
  co_await Turn{this};
  co_return readiness_ == Readiness::Ready;
}

}  // namespace velquor
