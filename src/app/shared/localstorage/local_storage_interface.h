#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "storage_error.h"

namespace velquor {

// The installation's local settings: text values under fixed keys, kept on disk
// between runs. The store opens by itself; every operation waits for that.
class ILocalStorage : public QObject {
  Q_OBJECT

 public:
  enum class Readiness { Pending, Ready, Failed };
  Q_ENUM(Readiness)

  using QObject::QObject;

  // The value under key, or "" when it has none. Once opening has failed,
  // completes at once with "".
  virtual QCoro::Task<QString> get(QString key) = 0;
  // Completes once the value is stored. Operations run in the order they were
  // issued, so a get issued after a put sees its value even if nobody awaited
  // the put. A failed write is reported through writeFailed, not here.
  virtual QCoro::Task<void> put(QString key, QString value) = 0;

  virtual Readiness readiness() const = 0;
  // Set once readiness() is Failed.
  virtual std::optional<StorageError> openError() const = 0;
  // Completes when opening has finished: true when ready, false when it failed.
  virtual QCoro::Task<bool> whenOpen() = 0;

 signals:
  void ready();
  void failed(const QString& message);
  void writeFailed(const QString& key, const QString& message);
};

}  // namespace velquor
