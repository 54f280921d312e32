#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <expected>
#include <memory>
#include <optional>

#include "file_lock.h"
#include "frame_log.h"
#include "storage_error.h"

namespace velquor {

// The settings collection on disk: an append-only file of frames in a folder,
// read whole at open and compacted now and then, guarded by an exclusive lock.
// All calls are synchronous; the caller decides which thread or loop runs them.
class SettingsFile {
 public:
  // The names installations in the field already use.
  static constexpr QLatin1StringView kDataExtension{".hive"};
  static constexpr QLatin1StringView kCompactionExtension{".hivec"};
  static constexpr QLatin1StringView kLockExtension{".lock"};
  static constexpr qsizetype kCopyBufferBytes = 64000;

  enum class Access {
    ReadWrite,  // recovers, cuts a damaged tail, appends
    ReadOnly,   // looks without changing the data or compaction file
  };

  // What opening found, and in ReadWrite mode what it mended.
  struct OpenReport {
    bool fromCompactionFile = false;    // only the compaction file was there: it became the data
    bool staleCompactionFile = false;   // a compaction file lay beside the data file: discarded
    qint64 damagedAt = -1;              // where a damaged tail began, or -1
    qint64 damagedBytes = 0;
    QString problem;                    // what was wrong there
  };

  static std::expected<std::unique_ptr<SettingsFile>, StorageError> open(
      const QString& folder, Access access = Access::ReadWrite, const QString& name = QStringLiteral("db"));

  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;
  // Closes the data file, releases the lock and deletes the lock file.
  ~SettingsFile();

  std::optional<QByteArray> value(QByteArrayView textKey) const;
  // Returns once the frame is on the disk (and any compaction it set off has
  // run). On failure the file and the value are as they were before.
  std::expected<void, StorageError> put(QByteArrayView textKey, QByteArrayView value);

  const FrameLog& log() const { return log_; }
  const OpenReport& report() const { return report_; }
  qint64 size() const { return end_; }
  const QString& folder() const { return folder_; }
  QString dataPath() const;
  QString compactionPath() const;

 private:
  SettingsFile(QString folder, QString name, Access access, std::optional<FileLock> lock);

  std::expected<void, StorageError> load();
  std::expected<void, StorageError> compact();
  std::expected<void, StorageError> abortCompaction(QFile& out, const QString& why);
  QString pathWith(QLatin1StringView extension) const;

  QString folder_;
  QString name_;
  Access access_;
  std::optional<FileLock> lock_;
  QFile data_;
  FrameLog log_;
  qint64 end_ = 0;
  OpenReport report_;
};

}  // namespace velquor
