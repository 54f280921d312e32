#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace velquor {

// What a repository or use case returns instead of an answer. Throwable, but the
// road of a request always returns it as a value.
class Failure : public std::exception {
 public:
  explicit Failure(std::optional<QString> message = std::nullopt)
      : message_(std::move(message)), what_(message_.value_or(QString()).toUtf8()) {}

  const std::optional<QString>& message() const { return message_; }
  const char* what() const noexcept override { return what_.constData(); }

  bool operator==(const Failure& other) const { return message_ == other.message_; }

 private:
  std::optional<QString> message_;
  QByteArray what_;
};

}  // namespace velquor
