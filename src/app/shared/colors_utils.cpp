/*
 * Both helpers use a single HSL lightness shift and return the result converted back to RGB.
 */
#include "colors_utils.h"

#include <algorithm>

namespace velquor {

namespace {
QColor shiftLightness(const QColor& color, double delta) {
  const QColor hsl = color.toHsl();
  // For example, lightness 0.95 lightened by 0.1 clamps to 1.0, not 1.05.
  const double lightness = std::clamp(hsl.lightnessF() + delta, 0.0, 1.0);
  return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), static_cast<float>(lightness),
                          hsl.alphaF())
      .toRgb();
}
}  // namespace

QColor darken(const QColor& color, double amount) { return shiftLightness(color, -amount); }

QColor lighten(const QColor& color) { return shiftLightness(color, 0.1); }

}  // namespace velquor
