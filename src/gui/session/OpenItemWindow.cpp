// Opening the item window.
#include "gui/kit/WindowRegistry.h"
#include "gui/session/Commands.h"
#include "gui/session/frmmmpi1.h"

void openItemWindow() {
  // An open window goes on with its answers, now as the subject just entered.
  if (frmmmpi1* open = WindowRegistry::find<frmmmpi1>()) open->subjectChanged();
  WindowRegistry::open<frmmmpi1>();
}

void resumeItemWindow() {
  if (WindowRegistry::find<frmmmpi1>()) {
    openItemWindow();
    return;
  }
  frmmmpi1::resumeNextOpening();
  openItemWindow();
}
