#pragma once
// The views' own label colours (blue on the light skin) give way to the palette's text colour
// when they would not read on the window's background, as on a dark theme.
#include <QColor>
#include <QPalette>

namespace tarnwick {

// Contrast of two colours as the ratio of their relative luminances (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b);
// preferred when it reads on the palette's window colour, else the palette's window text.
QColor ReadableText(const QPalette& palette, const QColor& preferred);

}  // namespace tarnwick
