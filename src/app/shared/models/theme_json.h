#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace velquor {

// The theme's colour pair as the ticket server sends it: RRGGBB, no prefix.
struct ThemeJson {
  std::optional<QString> corPrimaria;
  std::optional<QString> corSecundaria;

  static ThemeJson defaults();
  QJsonObject toJson() const;
  bool operator==(const ThemeJson&) const = default;
};

struct ThemeColors {
  QColor primary;
  QColor secondary;
  bool operator==(const ThemeColors&) const = default;
};

// "0xFF" + text read as a hexadecimal integer, low 32 bits as ARGB. Absent or
// non-hexadecimal text gives nothing.
std::optional<quint32> parseThemeColour(const std::optional<QString>& text);

// Both colours, or both defaults when either text cannot be read.
ThemeColors themeColors(const ThemeJson& theme);

}  // namespace velquor
