// Opening the read-aloud and large-print settings.
#include "gui/kit/WindowRegistry.h"
#include "gui/kit/RightGuard.h"
#include "gui/session/Commands.h"
#include "gui/session/frmmmpiAccess.h"

void openAccessSettings() {
  if (mayDo(Accounts::Right::RunTest)) WindowRegistry::open<frmmmpiAccess>();
}
