#pragma once

#include <QString>

#include <stdexcept>

namespace velquor {

// An answer that is not JSON, or a record that does not fit its reader.
class JsonReadError : public std::runtime_error {
 public:
  explicit JsonReadError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

}  // namespace velquor
