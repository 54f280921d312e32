#pragma once

#include <QColor>

namespace velquor {

// Lightness moved in HSL, clamped to [0, 1]; hue, saturation and opacity kept.
QColor darken(const QColor& color, double amount = 0.1);
QColor lighten(const QColor& color);

}  // namespace velquor
