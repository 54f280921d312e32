/*
 * Reads typed members out of one JSON object for a named record. The constructor rejects anything
 * but an object. Each getter goes through present(), which treats a missing member and null alike
 * and throws on a wrong type; the required variants then turn absence into an error as well. Dates
 * are text read by parseDateTime, and formatDateTime writes the same pattern.
 */
#include "record_reader.h"

#include "json_read_error.h"

namespace velquor {

// Only a reference to value is kept, so the Json must outlive the reader.
RecordReader::RecordReader(const Json& value, const char* record) : object_(value), record_(record) {
  if (!value.isObject())
    throw JsonReadError(QStringLiteral("%1: expected an object, got %2")
                            .arg(QLatin1String(record), QLatin1String(Json::typeName(value.type()))));
}

void RecordReader::fail(QStringView key, const QString& what) const {
  throw JsonReadError(QStringLiteral("%1.%2: %3").arg(QLatin1String(record_), key, what));
}

// Looks up the last member with the key. For example, {"n": 1.0} asked for an Integer fails with
// "expected integer, got number with a fraction or exponent".
const Json* RecordReader::present(QStringView key, Json::Type wanted) const {
  const Json* v = object_.find(key);
  if (!v || v->isNull()) return nullptr;
  if (v->type() != wanted)
    fail(key, QStringLiteral("expected %1, got %2")
                  .arg(QLatin1String(Json::typeName(wanted)), QLatin1String(Json::typeName(v->type()))));
  return v;
}

std::optional<qint64> RecordReader::optionalInteger(QStringView key) const {
  const Json* v = present(key, Json::Type::Integer);
  if (!v) return std::nullopt;
  return v->toInteger();
}

// A present null counts as missing here too, so {"n": null} fails as "required".
qint64 RecordReader::integer(QStringView key) const {
  const auto v = optionalInteger(key);
  if (!v) fail(key, QStringLiteral("required"));
  return *v;
}

std::optional<QString> RecordReader::optionalText(QStringView key) const {
  const Json* v = present(key, Json::Type::String);
  if (!v) return std::nullopt;
  return v->toString();
}

QString RecordReader::text(QStringView key) const {
  auto v = optionalText(key);
  if (!v) fail(key, QStringLiteral("required"));
  return std::move(*v);
}

const Json* RecordReader::optionalObject(QStringView key) const { return present(key, Json::Type::Object); }

const Json* RecordReader::optionalArray(QStringView key) const { return present(key, Json::Type::Array); }

QDateTime RecordReader::dateTime(QStringView key) const {
  const QString t = text(key);
  const auto when = parseDateTime(t);
  if (!when) fail(key, QStringLiteral("not a date dd/MM/yyyy HH:mm:ss: \"%1\"").arg(t));
  return *when;
}

std::optional<QDateTime> RecordReader::parseDateTime(QStringView t) {
  // Exactly dd/MM/yyyy HH:mm:ss, ASCII digits, and a real calendar date and time.
  static constexpr char kShape[] = "00/00/0000 00:00:00";
  // The length test comes first so that the loop can index kShape and t in step. "1/2/2024
  // 10:00:00" has 17 characters and is rejected at once.
  if (t.size() != qsizetype(sizeof(kShape) - 1)) return std::nullopt;
  for (qsizetype i = 0; i < t.size(); ++i) {
    const char16_t c = t[i].unicode();
    if (kShape[i] == '0' ? !(c >= u'0' && c <= u'9') : c != char16_t(kShape[i])) return std::nullopt;
  }
  auto num = [&](qsizetype from, qsizetype n) {
    int v = 0;
    for (qsizetype i = from; i < from + n; ++i) v = v * 10 + (t[i].unicode() - u'0');
    return v;
  };
  // Fields are cut at fixed offsets: day 0–1, month 3–4, year 6–9, hour 11–12, minute 14–15,
  // second 17–18. A value with the right shape but an impossible date or time, such as 31/02/2024
  // or 24:00:00, fails the validity check below.
  const QDate date(num(6, 4), num(3, 2), num(0, 2));
  const QTime time(num(11, 2), num(14, 2), num(17, 2));
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return QDateTime(date, time, Qt::LocalTime);
}

// Converting first means a QDateTime held in UTC is written as its local wall-clock time, the form
// parseDateTime reads as local.
QString RecordReader::formatDateTime(const QDateTime& when) {
  return when.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

}  // namespace velquor
