#include "TextColours.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {
double Luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// What body text needs to be read comfortably.
constexpr double kReadable = 4.5;
}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableText(const QPalette& palette, const QColor& preferred) {
    const QColor window = palette.color(QPalette::Window);
    return ContrastRatio(preferred, window) >= kReadable ? preferred : palette.color(QPalette::WindowText);
}

}  // namespace tarnwick
