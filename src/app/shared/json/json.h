#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <vector>

#include <QtGlobal>

namespace velquor {

// A JSON value that keeps what the records need and QJsonDocument loses: an
// integer literal stays apart from 1.0 or 1e2, and object members keep the order
// in which they were inserted (the writers' key order is part of the contract).
class Json {
 public:
  enum class Type { Null, Bool, Integer, Double, String, Array, Object };

  Json() = default;
  Json(std::nullptr_t) {}  // NOLINT: null literal reads naturally in writers
  Json(bool v) : type_(Type::Bool), bool_(v) {}
  Json(int v) : type_(Type::Integer), int_(v) {}
  Json(qint64 v) : type_(Type::Integer), int_(v) {}
  Json(double v) : type_(Type::Double), double_(v) {}
  Json(QString v) : type_(Type::String), string_(std::move(v)) {}
  Json(const char*) = delete;  // say QStringLiteral, so the encoding is explicit

  static Json object() { return Json(Type::Object); }
  static Json array() { return Json(Type::Array); }

  // Strict RFC 8259 text (UTF-8, one value, nothing after it but blanks).
  // Throws JsonReadError. Duplicate keys are kept; lookups see the last one.
  static Json parse(QByteArrayView text);

  QByteArray serialize() const;

  Type type() const { return type_; }
  bool isNull() const { return type_ == Type::Null; }
  bool isObject() const { return type_ == Type::Object; }
  bool isArray() const { return type_ == Type::Array; }

  bool toBool() const { return bool_; }
  qint64 toInteger() const { return int_; }
  double toDouble() const { return double_; }
  const QString& toString() const { return string_; }

  // Arrays: the elements. Objects: the values, in the order of keys().
  const std::vector<Json>& items() const { return items_; }
  const std::vector<QString>& keys() const { return keys_; }

  // Objects: the last member with that key, or nullptr.
  const Json* find(QStringView key) const;

  Json& insert(QString key, Json value);
  Json& append(Json value);

  bool operator==(const Json&) const = default;

  static const char* typeName(Type type);

 private:
  explicit Json(Type t) : type_(t) {}

  Type type_ = Type::Null;
  bool bool_ = false;
  qint64 int_ = 0;
  double double_ = 0;
  QString string_;
  std::vector<QString> keys_;
  std::vector<Json> items_;
};

}  // namespace velquor
