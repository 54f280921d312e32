#pragma once

#include <QString>

#include <expected>

#include "storage_error.h"

namespace velquor {

// An exclusive operating-system lock on a file, taken without waiting. The file
// is created (or emptied) to take it and deleted when the lock is released.
class FileLock {
 public:
  static std::expected<FileLock, StorageError> acquire(const QString& path);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  void release();

 private:
  FileLock(QString path, int fd) : path_(std::move(path)), fd_(fd) {}

  QString path_;
  int fd_ = -1;
};

}  // namespace velquor
