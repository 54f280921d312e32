/*
 * Parses UTF-8 JSON text into Json values with a recursive-descent Parser, and writes Json values
 * back as compact JSON text. Json::parse builds one Parser over the bytes. document() then reads a
 * single value through value(), which hands off to object(), array(), string() and number() while
 * one cursor, pos_, only moves forward. Any error throws JsonReadError with the offset reached.
 * Json::serialize walks a value with write() and writeString(), emitting object members in their
 * stored order. insert, append and find keep keys_ and items_ as parallel vectors, so keys()[i]
 * names items()[i].
 */
#include "json.h"

#include "json_read_error.h"

#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <limits>

namespace velquor {

namespace {

// Deep enough for any answer; shallow enough that hostile nesting cannot
// exhaust the stack.
constexpr int kMaxDepth = 256;

class Parser {
 public:
  // Only a view is held, so the bytes must outlive the Parser; Json::parse uses it within a single
  // call.
  explicit Parser(QByteArrayView text) : s_(text) {}

  // Blanks around the value are allowed, but anything else after it fails: for "1 2" the number
  // ends at 1, blanks take the cursor to 2, and 2 is not the size 3, so it fails at offset 2.
  Json document() {
    skipBlanks();
    Json v = value(0);
    skipBlanks();
    if (pos_ != s_.size()) fail("unexpected text after the value");
    return v;
  }

 private:
  // The offset is the cursor at the moment of failure, at or just past the byte that broke the
  // rule.
  [[noreturn]] void fail(const char* what) const {
    throw JsonReadError(QStringLiteral("JSON: %1 at offset %2").arg(QLatin1String(what)).arg(pos_));
  }

  bool atEnd() const { return pos_ >= s_.size(); }
  // Returning '\0' at the end lets every switch and comparison fall into its failure branch
  // without a separate bounds check.
  char peek() const { return atEnd() ? '\0' : s_[pos_]; }

  // Only these four bytes count as blanks; any other space character fails as an unexpected
  // character.
  void skipBlanks() {
    while (!atEnd()) {
      const char c = s_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  // The cursor advances with each matched letter, so "trxe" fails at offset 2 and "nul" fails at
  // the end of the text; "truex" passes here and fails later as trailing text.
  void expectWord(const char* word) {
    for (const char* p = word; *p; ++p, ++pos_)
      if (atEnd() || s_[pos_] != *p) fail("invalid literal");
  }

  Json value(int depth) {
    // Each object or array passes depth + 1 to its members, so this check bounds the mutual
    // recursion of value, object and array to about kMaxDepth levels.
    if (depth > kMaxDepth) fail("nesting too deep");
    switch (peek()) {
      case '{': return object(depth + 1);
      case '[': return array(depth + 1);
      case '"': return Json(string());
      case 't': expectWord("true"); return Json(true);
      case 'f': expectWord("false"); return Json(false);
      case 'n': expectWord("null"); return Json();
      default:
        // The first character only picks the number path; number() itself rejects forms such as
        // "-" alone.
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number();
        fail(atEnd() ? "unexpected end" : "unexpected character");
    }
  }

  Json object(int depth) {
    // Reached only when peek() is '{', so skipping one byte is enough.
    ++pos_;  // '{'
    Json o = Json::object();
    skipBlanks();
    if (peek() == '}') {
      ++pos_;
      return o;
    }
    for (;;) {
      skipBlanks();
      // Blanks are skipped again after every comma, so a trailing comma as in {"a":1,} fails here,
      // seeing '}' where a key must start.
      if (peek() != '"') fail("expected a key");
      QString key = string();
      skipBlanks();
      if (peek() != ':') fail("expected ':'");
      ++pos_;
      skipBlanks();
      // Members are appended in text order and duplicates are not merged: {"a":1,"a":2} stores two
      // members, and find returns the second.
      o.insert(std::move(key), value(depth));
      skipBlanks();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        return o;
      }
      fail("expected ',' or '}'");
    }
  }

  Json array(int depth) {
    ++pos_;  // '['
    Json a = Json::array();
    skipBlanks();
    if (peek() == ']') {
      ++pos_;
      return a;
    }
    for (;;) {
      skipBlanks();
      // After a comma an element is required, so "[1,]" fails inside value() with "unexpected
      // character" at the ']'.
      a.append(value(depth));
      skipBlanks();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        return a;
      }
      fail("expected ',' or ']'");
    }
  }

  // An integer literal that fits 64 bits is an integer; anything with a
  // fraction or exponent, or too large, is a double (and so not an integer).
  Json number() {
    // The JSON grammar is checked by hand before conversion because from_chars would also accept
    // forms JSON forbids, such as a leading zero. For "01" the integer part stops after the 0, and
    // the caller then fails on the 1.
    const qsizetype start = pos_;
    if (peek() == '-') ++pos_;
    if (peek() == '0') {
      ++pos_;
    } else if (peek() >= '1' && peek() <= '9') {
      while (peek() >= '0' && peek() <= '9') ++pos_;
    } else {
      fail("invalid number");
    }
    bool integral = true;
    if (peek() == '.') {
      integral = false;
      ++pos_;
      // A fraction needs at least one digit after the point, so "1." and "1.e5" fail here.
      if (!(peek() >= '0' && peek() <= '9')) fail("invalid number");
      while (peek() >= '0' && peek() <= '9') ++pos_;
    }
    if (peek() == 'e' || peek() == 'E') {
      integral = false;
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!(peek() >= '0' && peek() <= '9')) fail("invalid number");
      while (peek() >= '0' && peek() <= '9') ++pos_;
    }
    const char* first = s_.data() + start;
    const char* last = s_.data() + pos_;
    if (integral) {
      qint64 i = 0;
      // "42" becomes Integer 42. "9223372036854775808" is still integral but overflows qint64, so
      // r.ec reports an error and the literal falls through to be read as a double.
      const auto r = std::from_chars(first, last, i);
      if (r.ec == std::errc() && r.ptr == last) return Json(i);
    }
    double d = 0;
    const auto r = std::from_chars(first, last, d);
    // The span has already passed the grammar check, so anything short of consuming all of it is
    // treated as an invalid number.
    if (r.ptr != last) fail("invalid number");
    // Out of range for a double: JSON has no infinity, keep the sign only.
    if (r.ec == std::errc::result_out_of_range && !std::isfinite(d)) d = 0;
    return Json(d);
  }

  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  char16_t hex4() {
    int v = 0;
    for (int i = 0; i < 4; ++i, ++pos_) {
      const int d = atEnd() ? -1 : hexDigit(s_[pos_]);
      if (d < 0) fail("invalid \\u escape");
      v = v * 16 + d;
    }
    return static_cast<char16_t>(v);
  }

  // Unescaped bytes are gathered into runs between escapes and decoded as UTF-8 in one piece by
  // flushRun, while escapes are appended as ready characters. Quotes and backslashes are ASCII, so
  // a run never ends inside a multi-byte sequence, and a stateless decoder is enough.
  QString string() {
    ++pos_;  // '"'
    QString out;
    qsizetype runStart = pos_;
    auto flushRun = [&]() {
      if (pos_ > runStart) out += utf8(s_.sliced(runStart, pos_ - runStart));
    };
    for (;;) {
      if (atEnd()) fail("unterminated string");
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        flushRun();
        ++pos_;
        return out;
      }
      // Raw bytes below 0x20 are rejected; bytes from 0x80 up stay in the run and are checked by
      // the UTF-8 decoder.
      if (c < 0x20) fail("control character in string");
      if (c != '\\') {
        ++pos_;
        continue;
      }
      flushRun();
      ++pos_;
      if (atEnd()) fail("unterminated string");
      const char e = s_[pos_++];
      switch (e) {
        case '"': out += QChar(u'"'); break;
        case '\\': out += QChar(u'\\'); break;
        case '/': out += QChar(u'/'); break;
        case 'b': out += QChar(u'\b'); break;
        case 'f': out += QChar(u'\f'); break;
        case 'n': out += QChar(u'\n'); break;
        case 'r': out += QChar(u'\r'); break;
        case 't': out += QChar(u'\t'); break;
        case 'u': {
          const char16_t unit = hex4();
          // A lone surrogate is kept as is, as most JSON readers do.
          out += QChar(unit);
          break;
        }
        default: fail("invalid escape");
      }
      // The next plain run begins right after the escape sequence just handled.
      runStart = pos_;
    }
  }

  // An invalid sequence fails the whole parse instead of being replaced. The offset reported is
  // the cursor at the end of the run, since flushRun calls this at the quote or backslash.
  QString utf8(QByteArrayView bytes) const {
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError()) fail("invalid UTF-8");
    return text;
  }

  QByteArrayView s_;
  qsizetype pos_ = 0;
};

void writeString(QByteArray& out, const QString& s) {
  out += '"';
  for (const QChar ch : s) {
    const char16_t u = ch.unicode();
    switch (u) {
      case u'"': out += "\\\""; break;
      case u'\\': out += "\\\\"; break;
      case u'\b': out += "\\b"; break;
      case u'\f': out += "\\f"; break;
      case u'\n': out += "\\n"; break;
      case u'\r': out += "\\r"; break;
      case u'\t': out += "\\t"; break;
      default:
        if (u < 0x20 || ch.isSurrogate()) {
          // Surrogates are escaped one by one so that a lone one survives.
          out += "\\u";
          // Hex digits come out in lowercase and padded to four, so 0x1f is written as "001f".
          out += QByteArray::number(u, 16).rightJustified(4, '0');
        } else {
          out += QString(ch).toUtf8();
        }
    }
  }
  out += '"';
}

void write(QByteArray& out, const Json& v) {
  switch (v.type()) {
    case Json::Type::Null: out += "null"; break;
    case Json::Type::Bool: out += v.toBool() ? "true" : "false"; break;
    case Json::Type::Integer: out += QByteArray::number(v.toInteger()); break;
    case Json::Type::Double:
      // JSON has no token for infinity or NaN, so such a double is written as null and reads back
      // as Null, not as a Double.
      if (!std::isfinite(v.toDouble())) {
        out += "null";
      } else {
        // Seventeen significant digits let the text read back to the same double. 2.0 prints as
        // "2" and gets ".0" added, 0.1 prints as "0.10000000000000001", and 1e21 prints as
        // "1e+21", which already marks it as a double.
        QByteArray d = QByteArray::number(v.toDouble(), 'g', std::numeric_limits<double>::max_digits10);
        // Keep a double a double when read back.
        if (!d.contains('.') && !d.contains('e')) d += ".0";
        out += d;
      }
      break;
    case Json::Type::String: writeString(out, v.toString()); break;
    case Json::Type::Array: {
      out += '[';
      bool first = true;
      for (const Json& item : v.items()) {
        if (!first) out += ',';
        first = false;
        write(out, item);
      }
      out += ']';
      break;
    }
    case Json::Type::Object: {
      out += '{';
      // Member i is keys()[i] with items()[i]; duplicate keys are written out just as they are
      // stored.
      for (std::size_t i = 0; i < v.keys().size(); ++i) {
        if (i) out += ',';
        writeString(out, v.keys()[i]);
        out += ':';
        write(out, v.items()[i]);
      }
      out += '}';
      break;
    }
  }
}

}  // namespace

// Each call gets a fresh Parser, whose only state is the view and the cursor.
Json Json::parse(QByteArrayView text) { return Parser(text).document(); }

QByteArray Json::serialize() const {
  QByteArray out;
  write(out, *this);
  return out;
}

// Scanning from the back makes the last duplicate win, as parse promises, at a cost linear in the
// member count. On a non-object keys_ is empty, so the result is nullptr. The pointer stays valid
// only until items_ next grows.
const Json* Json::find(QStringView key) const {
  for (std::size_t i = keys_.size(); i-- > 0;)
    if (keys_[i] == key) return &items_[i];
  return nullptr;
}

// The type check is an assertion, active only in debug builds. Returning *this allows chains such
// as Json::object().insert(a, x).insert(b, y).
Json& Json::insert(QString key, Json value) {
  Q_ASSERT(type_ == Type::Object);
  keys_.push_back(std::move(key));
  items_.push_back(std::move(value));
  return *this;
}

Json& Json::append(Json value) {
  Q_ASSERT(type_ == Type::Array);
  items_.push_back(std::move(value));
  return *this;
}

// These names appear in error messages; the final "?" is reached only for a value outside the
// enum.
const char* Json::typeName(Type type) {
  switch (type) {
    case Type::Null: return "null";
    case Type::Bool: return "boolean";
    case Type::Integer: return "integer";
    case Type::Double: return "number with a fraction or exponent";
    case Type::String: return "string";
    case Type::Array: return "array";
    case Type::Object: return "object";
  }
  return "?";
}

}  // namespace velquor
