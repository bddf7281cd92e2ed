// Extras of the main window.
#include "gui/extras/Commands.h"

#include "gui/extras/BackgroundMusic.h"
#include "gui/extras/MainWindowExtras.h"
#include "gui/extras/frmmmpiHelp.h"
#include "gui/kit/WindowRegistry.h"

void attachMainWindowExtras(QWidget* mainWindow) {
  if (auto* e = MainWindowExtras::of(mainWindow, true)) e->attach();
}

void mainWindowResized(QWidget* mainWindow) {
  if (auto* e = MainWindowExtras::of(mainWindow, true)) e->restartBanner();
}

void closeMusicDevice() {
  if (auto* e = MainWindowExtras::of(WindowRegistry::mainWindow())) e->music()->close();
}

void mainWindowUnloading(QWidget* mainWindow) {
  if (auto* e = MainWindowExtras::of(mainWindow)) e->unloading();
}

void openHelp() {
  const bool wasOpen = WindowRegistry::find<frmmmpiHelp>() != nullptr;
  frmmmpiHelp* help = WindowRegistry::open<frmmmpiHelp>();
  if (wasOpen) help->showStartPage();
}
