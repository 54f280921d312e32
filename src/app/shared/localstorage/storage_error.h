#pragma once

#include <QString>

namespace velquor {

// Why the settings could not be opened or written.
struct StorageError {
  enum class Kind {
    Locked,             // another running instance holds the settings
    FolderUnavailable,  // the folder cannot be determined or created
    FolderNotWritable,  // the folder exists but files cannot be created in it
    Unreadable,         // the file holds a frame this format does not know
    Io,                 // reading, writing or flushing failed
    InvalidKey,         // a text key longer than 255 bytes
    Closed,             // the store is not open
  };

  Kind kind = Kind::Io;
  QString message;  // for logs and the command-line tool, in English
};

}  // namespace velquor
