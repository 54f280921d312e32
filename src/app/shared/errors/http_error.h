#pragma once

#include <QString>

#include <stdexcept>

namespace velquor {

// An exchange that gave no usable answer: no connection, or a status other than 200.
class HttpError : public std::runtime_error {
 public:
  explicit HttpError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

}  // namespace velquor
