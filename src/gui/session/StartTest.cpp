// StartTest: a new test begins with an emptied record and the instructions.
#include "core/session/CurrentTest.h"
#include "gui/kit/RightGuard.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/session/Commands.h"
#include "gui/session/frmmmpi1.h"
#include "gui/session/frmmmpi3.h"

void StartTest() {
  if (!mayDo(Accounts::Right::RunTest)) return;
  // A test kept by 退出 (or cut off) is asked about first, as at start-up: a new subject's data
  // would empty its answers.
  if (!WindowRegistry::find<frmmmpi1>() && OfferKeptTest(WindowRegistry::mainWindow())) return;
  CurrentTest().clearForNewTest();
  WindowRegistry::open<frmmmpi3>();
}
