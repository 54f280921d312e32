#pragma once

#include <QString>

class QFile;

namespace velquor {

// Forcing data to the disk, so that what the store reports as written survives
// a power cut, and replacing a file in one step.
class DiskSync {
 public:
  // The file's contents and size are on the disk when this returns true.
  static bool syncFile(QFile& file);
  // The folder's entries (created, renamed files) are on the disk.
  static bool syncFolder(const QString& folder);
  // Moves from over to, replacing it atomically; both lie in one folder.
  static bool replace(const QString& from, const QString& to, QString* error);
};

}  // namespace velquor
