// Opening the item window.
#include "shell/WindowRegistry.h"
#include "test/Commands.h"
#include "test/frmmmpi1.h"

// Opens frmmmpi1; resuming calls resumeNextOpening() first, but only when no such window is open
// yet.
void openItemWindow() { WindowRegistry::open<frmmmpi1>(); }

void resumeItemWindow() {
  if (WindowRegistry::find<frmmmpi1>()) {
    openItemWindow();
    return;
  }
  frmmmpi1::resumeNextOpening();
  openItemWindow();
}
