/*
 * Turns the server's hexadecimal colour texts into ARGB colours, falling back to a fixed pair when
 * either text cannot be read.
 */
#include "theme_json.h"

#include <QJsonValue>

namespace velquor {

namespace {
// The same pair that defaults() gives as text, here as ARGB.
constexpr quint32 kDefaultPrimary = 0xFFFFFFFF;
constexpr quint32 kDefaultSecondary = 0xFF4B4BB3;
// The prefixed text is read as a 64-bit integer: "FF" plus at most 14 digits.
constexpr qsizetype kMaxDigits = 14;
}  // namespace

ThemeJson ThemeJson::defaults() { return {QStringLiteral("ffffff"), QStringLiteral("4b4bb3")}; }

QJsonObject ThemeJson::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("CorPrimaria"), corPrimaria ? QJsonValue(*corPrimaria) : QJsonValue());
  o.insert(QStringLiteral("CorSecundaria"), corSecundaria ? QJsonValue(*corSecundaria) : QJsonValue());
  return o;
}

std::optional<quint32> parseThemeColour(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QStringView digits(*text);
  // Trailing blanks are tolerated by the integer reader; anything else must be hex.
  while (!digits.isEmpty() && digits.back().isSpace()) digits.chop(1);
  // 0xFF followed by 14 digits uses 8 + 56 = 64 bits, so the shifts below cannot overflow.
  if (digits.size() > kMaxDigits) return std::nullopt;
  // The leading 0xFF gives six digits full alpha: "4b4bb3" becomes 0xFF4B4BB3.
  quint64 value = 0xFF;
  for (QChar c : digits) {
    const char16_t u = c.unicode();
    const int nibble = (u >= u'0' && u <= u'9')   ? u - u'0'
                       : (u >= u'a' && u <= u'f') ? u - u'a' + 10
                       : (u >= u'A' && u <= u'F') ? u - u'A' + 10
                                                  : -1;
    if (nibble < 0) return std::nullopt;
    value = (value << 4) | static_cast<quint64>(nibble);
  }
  // With other lengths the alpha comes from elsewhere: "abc" gives 0xFFABC, so alpha is 0x00;
  // "80112233" gives 0x80112233.
  return static_cast<quint32>(value & 0xFFFFFFFFu);
}

ThemeColors themeColors(const ThemeJson& theme) {
  const auto p = parseThemeColour(theme.corPrimaria);
  const auto s = parseThemeColour(theme.corSecundaria);
  // If either colour fails, both defaults are used, so a valid colour is never paired with a
  // default.
  if (!p || !s) return {QColor::fromRgba(kDefaultPrimary), QColor::fromRgba(kDefaultSecondary)};
  return {QColor::fromRgba(*p), QColor::fromRgba(*s)};
}

}  // namespace velquor
