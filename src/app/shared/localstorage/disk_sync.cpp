#include "disk_sync.h"

#include <QFile>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace velquor {

bool DiskSync::syncFile(QFile& file) {
  if (!file.flush()) return false;
#if defined(Q_OS_WIN)
  return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle())));
#elif defined(Q_OS_MACOS)
  // fsync on macOS stops at the drive's cache.
  if (::fcntl(file.handle(), F_FULLFSYNC) == 0) return true;
  return ::fsync(file.handle()) == 0;
#else
  return ::fdatasync(file.handle()) == 0;
#endif
}

bool DiskSync::syncFolder(const QString& folder) {
#ifdef Q_OS_WIN
  // NTFS journals the rename itself; a folder cannot be flushed there.
  Q_UNUSED(folder);
  return true;
#else
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
#endif
}

bool DiskSync::replace(const QString& from, const QString& to, QString* error) {
  std::error_code ec;
  // rename(2) on POSIX, MoveFileEx with REPLACE_EXISTING on Windows.
  std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                          std::filesystem::path(to.toStdU16String()), ec);
  if (ec && error) *error = QString::fromStdString(ec.message());
  return !ec;
}

}  // namespace velquor
