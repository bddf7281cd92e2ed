// Control makers shared by the windows.
#include "gui/kit/Controls.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

// Makes labels and push buttons owned by their parent, with object name, text and optional look
// and place set.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, const QFont& font, QRect place,
                  const QColor& colour, Qt::Alignment align) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setFont(font);
  if (colour.isValid()) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
  }
  l->setGeometry(place);
  l->setAlignment(align);
  return l;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text, QRect place) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  if (place.isValid()) b->setGeometry(place);
  // Outside a dialog Qt leaves this off, and a focused button would then answer to Space but not
  // to Enter.
  b->setAutoDefault(true);
  return b;
}

int titleBarWidth(const QString& title) {
  QFont bold = QApplication::font();
  bold.setBold(true);
  // Window managers draw titles in a face of their own, often a little larger than the program's.
  return int(QFontMetrics(bold).horizontalAdvance(title) * 1.25) + 120;
}
