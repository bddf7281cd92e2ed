// Window-wide shortcuts for Enter and Esc.
#include "gui/kit/Keys.h"

#include <QPushButton>
#include <QShortcut>

void onEnter(QWidget* window, std::function<void()> otherwise) {
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    QObject::connect(new QShortcut(QKeySequence(key), window), &QShortcut::activated, window, [window, otherwise] {
      if (auto* focused = qobject_cast<QPushButton*>(window->focusWidget()))
        focused->click();
      else
        otherwise();
    });
  }
}

void onEscape(QWidget* window, QPushButton* button) {
  QObject::connect(new QShortcut(QKeySequence(Qt::Key_Escape), window), &QShortcut::activated, button,
                   &QPushButton::click);
}

void closeOnEscape(QWidget* window) {
  QObject::connect(new QShortcut(QKeySequence(Qt::Key_Escape), window), &QShortcut::activated, window, &QWidget::close);
}

void enterAndEscape(QWidget* window, QPushButton* defaultButton, QPushButton* escapeButton) {
  onEnter(window, [defaultButton] { defaultButton->click(); });
  if (escapeButton) onEscape(window, escapeButton);
}
