/*
 * Takes an exclusive, non-waiting operating-system lock on a file that exists only while the lock
 * is held, with one acquire/release pair per platform. acquire creates or empties the file and
 * locks it. Open errors are mapped through openFailure, and contention through
 * lockedBySomeoneElse. release unlocks, closes and deletes the file. A FileLock owns its
 * descriptor fd_, which moves between objects and is given up by the destructor; -1 means nothing
 * is held.
 */
#include "file_lock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velquor {

namespace {

StorageError openFailure(const QString& path, int error) {
  const QString message =
      QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
  // Permission and read-only errors become FolderNotWritable, a missing path component becomes
  // FolderUnavailable, and any other errno becomes Io.
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return {StorageError::Kind::FolderNotWritable, message};
    case ENOENT:
    case ENOTDIR:
      return {StorageError::Kind::FolderUnavailable, message};
    default:
      return {StorageError::Kind::Io, message};
  }
}

StorageError lockedBySomeoneElse(const QString& path) {
  return {StorageError::Kind::Locked,
          QStringLiteral("%1 is locked: the settings are in use by another running instance").arg(path)};
}

}  // namespace

#ifdef Q_OS_WIN

std::expected<FileLock, StorageError> FileLock::acquire(const QString& path) {
  const int fd = _wopen(reinterpret_cast<const wchar_t*>(path.utf16()),
                        _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    // Windows refuses to open a file that another process is using for writing.
    if (errno == EACCES && QFile::exists(path)) return std::unexpected(lockedBySomeoneElse(path));
    return std::unexpected(openFailure(path, errno));
  }
  OVERLAPPED whole = {};
  // The maximal offset and length make the locked range cover the whole file whatever its size;
  // LOCKFILE_FAIL_IMMEDIATELY makes the call return at once instead of waiting.
  if (!LockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd)),
                  LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    _close(fd);
    return std::unexpected(lockedBySomeoneElse(path));
  }
  return FileLock(path, fd);
}

void FileLock::release() {
  if (fd_ < 0) return;
  OVERLAPPED whole = {};
  UnlockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd_)), 0, MAXDWORD, MAXDWORD, &whole);
  _close(fd_);
  fd_ = -1;
  // The file is removed only after the descriptor is closed, and a failed removal is not reported.
  QFile::remove(path_);
}

#else

std::expected<FileLock, StorageError> FileLock::acquire(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  // A holder that releases deletes the file; whoever locked the old file in
  // that moment holds nothing, so the lock only counts while it is on the file
  // that the path names.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // O_TRUNC empties a lock file left behind earlier; the 0644 mode is still reduced by the
    // process umask.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(openFailure(path, errno));
    // LOCK_NB makes flock fail at once with EWOULDBLOCK when another open file description holds
    // the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) return std::unexpected(lockedBySomeoneElse(path));
      return std::unexpected(StorageError{
          StorageError::Kind::Io,
          QStringLiteral("cannot lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)))});
    }
    struct stat held = {};
    struct stat named = {};
    // The same device and inode mean the locked file is still the one the path names. If a
    // releasing holder unlinked it meanwhile, the loop opens the path again, and after 8 failed
    // tries it reports the lock as taken.
    if (::fstat(fd, &held) == 0 && ::stat(native.constData(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      return FileLock(path, fd);
    ::close(fd);
  }
  return std::unexpected(lockedBySomeoneElse(path));
}

void FileLock::release() {
  if (fd_ < 0) return;
  // Deleted while still locked, so nobody can lock the file on its way out.
  ::unlink(QFile::encodeName(path_).constData());
  ::close(fd_);
  fd_ = -1;
}

#endif

// The source is left with fd_ at -1, so its release and destructor do nothing.
FileLock::FileLock(FileLock&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // Any lock this object already holds is released before it takes over the other's.
    release();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() { release(); }

}  // namespace velquor
