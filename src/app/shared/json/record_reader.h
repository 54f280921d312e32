#pragma once

#include "json.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace velquor {

// Reads the members of one JSON object for a record, strictly: a missing key and
// null are the same, an integer is a literal without fraction or exponent, and a
// wrong type is an error. Every failure throws JsonReadError naming the record
// and the key.
class RecordReader {
 public:
  RecordReader(const Json& value, const char* record);

  std::optional<qint64> optionalInteger(QStringView key) const;
  qint64 integer(QStringView key) const;
  std::optional<QString> optionalText(QStringView key) const;
  QString text(QStringView key) const;
  // nullptr when missing or null.
  const Json* optionalObject(QStringView key) const;
  const Json* optionalArray(QStringView key) const;
  // "dd/MM/yyyy HH:mm:ss", local time.
  QDateTime dateTime(QStringView key) const;

  // The date pattern of the ticket server, shared with the writers.
  static std::optional<QDateTime> parseDateTime(QStringView text);
  static QString formatDateTime(const QDateTime& when);

 private:
  const Json* present(QStringView key, Json::Type wanted) const;
  [[noreturn]] void fail(QStringView key, const QString& what) const;

  const Json& object_;
  const char* record_;
};

}  // namespace velquor
