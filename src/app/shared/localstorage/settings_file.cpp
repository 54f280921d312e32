// The settings on disk, in the layout installations in the field already hold:

#include "app/core/logging.h"
//   <name>.hive   frames (frame.h) appended one after another; for each key the
//                 last frame wins, and a frame without a value deletes the key.
//                 A tail that does not parse (a write cut short) is cut at open.
//   <name>.hivec  a compaction in progress: the live frames only. It replaces
//                 the data file by a rename. Found alone, it becomes the data
//                 file; found beside one, it never finished and is discarded.
//   <name>.lock   held while one process has the settings open.
#include "settings_file.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include "disk_sync.h"
#include "frame.h"

namespace velquor {

namespace {

StorageError ioError(const QString& what) { return {StorageError::Kind::Io, what}; }

QString lastOsError() { return QString::fromLocal8Bit(std::strerror(errno)); }

}  // namespace

SettingsFile::SettingsFile(QString folder, QString name, Access access, std::optional<FileLock> lock)
    : folder_(std::move(folder)), name_(std::move(name)), access_(access), lock_(std::move(lock)) {}

SettingsFile::~SettingsFile() {
  data_.close();
  lock_.reset();
}

QString SettingsFile::pathWith(QLatin1StringView extension) const {
  return QDir(folder_).filePath(name_.toLower() + extension);
}

QString SettingsFile::dataPath() const { return pathWith(kDataExtension); }
QString SettingsFile::compactionPath() const { return pathWith(kCompactionExtension); }

std::expected<std::unique_ptr<SettingsFile>, StorageError> SettingsFile::open(const QString& folder,
                                                                              Access access,
                                                                              const QString& name) {
  if (folder.isEmpty())
    return std::unexpected(
        StorageError{StorageError::Kind::FolderUnavailable, QStringLiteral("no documents folder is known")});
  const QString clean = QDir::cleanPath(folder);
  const QFileInfo info(clean);
  if (access == Access::ReadOnly && !info.exists()) {
    // Nothing to look at, and looking must not create anything.
    return std::unique_ptr<SettingsFile>(new SettingsFile(clean, name, access, std::nullopt));
  }
  if (!QDir().mkpath(clean) || !QFileInfo(clean).isDir())
    return std::unexpected(
        StorageError{StorageError::Kind::FolderUnavailable, QStringLiteral("cannot create the folder %1").arg(clean)});

  // The lock comes first: recovering the compaction file below must never race
  // with a compaction of the instance that holds the settings.
  auto lock = FileLock::acquire(QDir(clean).filePath(name.toLower() + kLockExtension));
  if (!lock) return std::unexpected(lock.error());

  std::unique_ptr<SettingsFile> file(new SettingsFile(clean, name, access, std::move(*lock)));
  if (auto loaded = file->load(); !loaded) return std::unexpected(loaded.error());
  return file;
}

std::expected<void, StorageError> SettingsFile::load() {
  const QString dataFile = dataPath();
  const QString compactionFile = compactionPath();
  const bool haveData = QFileInfo::exists(dataFile);
  const bool haveCompaction = QFileInfo::exists(compactionFile);
  QString readFrom = dataFile;

  if (access_ == Access::ReadOnly) {
    report_.staleCompactionFile = haveData && haveCompaction;
    report_.fromCompactionFile = !haveData && haveCompaction;
    if (report_.fromCompactionFile) readFrom = compactionFile;
    if (!haveData && !haveCompaction) return {};
    data_.setFileName(readFrom);
    if (!data_.open(QIODevice::ReadOnly))
      return std::unexpected(ioError(QStringLiteral("cannot read %1: %2").arg(readFrom, data_.errorString())));
  } else {
    if (haveData && haveCompaction) {
      // The rename never happened, so the data file is whole; the copy may not be.
      report_.staleCompactionFile = true;
      if (!QFile::remove(compactionFile))
        return std::unexpected(ioError(QStringLiteral("cannot delete %1").arg(compactionFile)));
    } else if (haveCompaction) {
      qCInfo(lcSettings).noquote() << "settings: the data file is missing; recovering it from" << compactionFile;
      QString why;
      if (!DiskSync::replace(compactionFile, dataFile, &why))
        return std::unexpected(ioError(QStringLiteral("cannot recover %1: %2").arg(compactionFile, why)));
      DiskSync::syncFolder(folder_);
      report_.fromCompactionFile = true;
    }
    data_.setFileName(dataFile);
    if (!data_.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
      return std::unexpected(StorageError{
          StorageError::Kind::FolderNotWritable,
          QStringLiteral("cannot open %1 for writing: %2").arg(dataFile, data_.errorString())});
    if (!haveData && !haveCompaction) DiskSync::syncFolder(folder_);
  }

  const QByteArray bytes = data_.readAll();
  if (bytes.size() != data_.size())
    return std::unexpected(ioError(QStringLiteral("cannot read %1: %2").arg(readFrom, data_.errorString())));
  log_ = FrameLog::parse(bytes);
  if (log_.outcome() == FrameLog::Outcome::Unreadable)
    return std::unexpected(StorageError{StorageError::Kind::Unreadable,
                                        QStringLiteral("%1: %2").arg(readFrom, log_.problem())});
  end_ = log_.validEnd();
  if (log_.outcome() == FrameLog::Outcome::DamagedTail) {
    report_.damagedAt = end_;
    report_.damagedBytes = bytes.size() - end_;
    report_.problem = log_.problem();
    if (access_ == Access::ReadWrite) {
      qCWarning(lcSettings).noquote() << QStringLiteral("settings: %1 has a damaged tail (%2); cutting %3 bytes")
                                  .arg(readFrom, log_.problem())
                                  .arg(report_.damagedBytes);
      if (!data_.resize(end_) || !DiskSync::syncFile(data_))
        return std::unexpected(ioError(QStringLiteral("cannot cut %1: %2").arg(readFrom, data_.errorString())));
    }
  }
  return {};
}

std::optional<QByteArray> SettingsFile::value(QByteArrayView textKey) const {
  if (textKey.size() > Frame::kMaxTextKeyBytes) return std::nullopt;
  const FrameLog::Entry* entry = log_.find(Frame::textKeyId(textKey));
  if (!entry) return std::nullopt;
  return entry->value;
}

std::expected<void, StorageError> SettingsFile::put(QByteArrayView textKey, QByteArrayView value) {
  if (access_ != Access::ReadWrite || !data_.isOpen())
    return std::unexpected(StorageError{StorageError::Kind::Closed, QStringLiteral("the settings are not open for writing")});
  if (textKey.size() > Frame::kMaxTextKeyBytes)
    return std::unexpected(StorageError{StorageError::Kind::InvalidKey,
                                        QStringLiteral("a key has at most 255 bytes, not %1").arg(textKey.size())});
  if (value.size() > Frame::kMaxValueBytes)
    return std::unexpected(ioError(QStringLiteral("the value is too large for a frame")));

  const QByteArray keyId = Frame::textKeyId(textKey);
  const QByteArray frame = Frame::encodeValue(keyId, value);
  std::optional<FrameLog::Entry> previous;
  if (const FrameLog::Entry* entry = log_.find(keyId)) previous = *entry;
  const qint64 obsoleteBefore = log_.obsoleteCount();

  log_.applyValue(keyId, value.toByteArray(), end_, quint32(frame.size()));
  QString failure;
  if (!data_.seek(end_) || data_.write(frame) != frame.size())
    failure = data_.errorString();
  else if (!DiskSync::syncFile(data_))
    failure = QStringLiteral("cannot flush: ") + lastOsError();
  if (!failure.isEmpty()) {
    // Leave no partial frame behind; if even that fails, the next open cuts it.
    data_.unsetError();
    data_.resize(end_);
    log_.restore(keyId, previous, obsoleteBefore);
    return std::unexpected(ioError(QStringLiteral("cannot write to %1: %2").arg(dataPath(), failure)));
  }
  end_ += frame.size();

  if (log_.needsCompaction()) {
    // The put itself is on the disk already; a failed compaction only leaves
    // the longer file in place and is tried again after the next put.
    if (auto compacted = compact(); !compacted)
      qCWarning(lcSettings).noquote() << "settings: compaction failed:" << compacted.error().message;
  }
  return {};
}

std::expected<void, StorageError> SettingsFile::abortCompaction(QFile& out, const QString& why) {
  out.close();
  QFile::remove(out.fileName());
  return std::unexpected(ioError(why));
}

std::expected<void, StorageError> SettingsFile::compact() {
  const auto live = log_.liveInFileOrder();
  QFile out(compactionPath());
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
    return std::unexpected(ioError(QStringLiteral("cannot create %1: %2").arg(out.fileName(), out.errorString())));

  const qint64 onDisk = data_.size();
  QByteArray buffer;
  buffer.reserve(kCopyBufferBytes + 1024);
  qint64 written = 0;
  auto drain = [&](qsizetype keep) {
    while (buffer.size() > keep) {
      const qsizetype n = qMin<qsizetype>(buffer.size(), kCopyBufferBytes);
      if (out.write(buffer.constData(), n) != n) return false;
      buffer.remove(0, n);
      written += n;
    }
    return true;
  };
  for (const auto& [keyId, entry] : live) {
    if (entry.offset + entry.length > onDisk)
      return abortCompaction(out, QStringLiteral("%1 is shorter (%2 bytes) than its frames").arg(dataPath()).arg(onDisk));
    if (!data_.seek(entry.offset))
      return abortCompaction(out, data_.errorString());
    const QByteArray bytes = data_.read(entry.length);
    // Copy only what still is the frame we indexed, byte for byte.
    if (bytes.size() != qsizetype(entry.length) || Frame::readU32(bytes.constData()) != entry.length ||
        Frame::checksum(QByteArrayView(bytes).first(bytes.size() - Frame::kChecksumBytes)) !=
            Frame::readU32(bytes.constData() + bytes.size() - Frame::kChecksumBytes))
      return abortCompaction(out, QStringLiteral("the frame at %1 of %2 changed on disk").arg(entry.offset).arg(dataPath()));
    buffer.append(bytes);
    if (!drain(kCopyBufferBytes - 1)) return abortCompaction(out, out.errorString());
  }
  if (!drain(0)) return abortCompaction(out, out.errorString());
  // The copy must be on the disk before it can replace the data file, or a
  // power cut after the rename could leave an empty or partial data file.
  if (!DiskSync::syncFile(out)) return abortCompaction(out, QStringLiteral("cannot flush: ") + lastOsError());
  out.close();

  data_.close();
  QString why;
  const bool replaced = DiskSync::replace(compactionPath(), dataPath(), &why);
  if (replaced) DiskSync::syncFolder(folder_);
  else QFile::remove(compactionPath());
  data_.setFileName(dataPath());
  if (!data_.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
    return std::unexpected(ioError(QStringLiteral("cannot reopen %1: %2").arg(dataPath(), data_.errorString())));
  if (!replaced) return std::unexpected(ioError(QStringLiteral("cannot replace %1: %2").arg(dataPath(), why)));

  log_.markCompacted();
  end_ = written;
  return {};
}

}  // namespace velquor
