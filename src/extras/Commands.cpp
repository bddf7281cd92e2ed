// Extras of the main window.
#include "extras/Commands.h"

#include "platform/NotReady.h"

void attachMainWindowExtras(QWidget*) {}
void mainWindowResized(QWidget*) {}
void closeMusicDevice() {}
void mainWindowUnloading(QWidget*) {}
void openHelp() { notReady(); }
