// The high-contrast scheme of the windows a subject sees: dark text on white.
#pragma once

#include <QColor>

class QWidget;

namespace HighContrast {

// Black text on white for the window and every control in it, the colours of the design set aside.
void apply(QWidget* window);
// The contrast ratio of two colours (1 … 21), from their relative luminance as the web's
// accessibility guidelines define it.
double ratio(const QColor& a, const QColor& b);

}  // namespace HighContrast
