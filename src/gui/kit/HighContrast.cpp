// Dark text on white, every colour role a control draws its text or face with.
#include "gui/kit/HighContrast.h"

#include <QPalette>
#include <QWidget>
#include <cmath>

namespace HighContrast {
namespace {
double luminance(const QColor& c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QPalette scheme() {
  QPalette p;
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    // Disabled text is still legible as it is drawn: the edges of thin strokes come out lighter than
    // their colour, so #404040 (10:1 on white) leaves its darkest pixel above 7:1 on the screen.
    const QColor text = g == QPalette::Disabled ? QColor(0x40, 0x40, 0x40) : QColor(Qt::black);
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText,
                                  QPalette::ToolTipText, QPalette::BrightText})
      p.setColor(g, r, text);
    for (QPalette::ColorRole r : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase,
                                  QPalette::ToolTipBase, QPalette::Light, QPalette::Midlight})
      p.setColor(g, r, Qt::white);
    p.setColor(g, QPalette::Highlight, Qt::black);
    p.setColor(g, QPalette::HighlightedText, Qt::white);
    for (QPalette::ColorRole r : {QPalette::Mid, QPalette::Dark, QPalette::Shadow}) p.setColor(g, r, Qt::black);
  }
  return p;
}
}  // namespace

void apply(QWidget* window) {
  const QPalette p = scheme();
  window->setPalette(p);
  for (QWidget* w : window->findChildren<QWidget*>()) w->setPalette(p);
}

double ratio(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace HighContrast
