// Making the controls of a window: named after their form names, placed at their design position.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// A label with its object name, font and place; an invalid colour keeps the palette's text colour.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, const QFont& font, QRect place,
                  const QColor& colour = {}, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
inline QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QFont& font, QRect place,
                         const QColor& colour = {}, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  return makeLabel(parent, QLatin1String(name), text, font, place, colour, align);
}

// A push button with its object name and place (none: a layout places it). Enter presses it while it
// has the focus.
QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text, QRect place = {});
inline QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, QRect place = {}) {
  return makeButton(parent, QLatin1String(name), text, place);
}

// The width a window needs for the window manager to show `title` whole in its title bar: the text
// in a bold face of the program's font with room to spare, and room for the icon and three buttons.
int titleBarWidth(const QString& title);
