// StartTest: a new test begins with an emptied record and the instructions.
#include "shell/WindowRegistry.h"
#include "test/Commands.h"
#include "test/CurrentTest.h"
#include "test/frmmmpi3.h"

void StartTest() {
  CurrentTest().clearForNewTest();
  WindowRegistry::open<frmmmpi3>();
}
