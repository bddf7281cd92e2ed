// StartTest: a new test begins with an emptied record and the instructions.
#include "gui/kit/WindowRegistry.h"
#include "gui/kit/RightGuard.h"
#include "gui/session/Commands.h"
#include "core/session/CurrentTest.h"
#include "gui/session/frmmmpi3.h"

void StartTest() {
  if (!mayDo(Accounts::Right::RunTest)) return;
  CurrentTest().clearForNewTest();
  WindowRegistry::open<frmmmpi3>();
}
