// Enter and Esc on windows that are not dialogs.
#pragma once

#include <functional>

class QPushButton;
class QWidget;

// Enter (either key) presses the button that has the focus, otherwise runs `otherwise` — also from a
// list box or line edit, which would keep the key for itself.
void onEnter(QWidget* window, std::function<void()> otherwise);
// Esc presses `button`.
void onEscape(QWidget* window, QPushButton* button);
// Esc closes the window (one without a button that does).
void closeOnEscape(QWidget* window);
// onEnter pressing `defaultButton`, and Esc pressing `escapeButton` (when given).
void enterAndEscape(QWidget* window, QPushButton* defaultButton, QPushButton* escapeButton);
