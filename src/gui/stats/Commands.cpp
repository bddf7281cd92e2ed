// Statistics commands.
#include "gui/stats/Commands.h"

#include "gui/kit/WindowRegistry.h"
#include "gui/kit/RightGuard.h"
#include "gui/stats/frmmmpi12.h"
#include "gui/stats/frmmmpi19.h"

void openSampleOverview() {
  if (mayDo(Accounts::Right::Statistics)) WindowRegistry::open<frmmmpi19>();
}
void openOverallStats() {
  if (mayDo(Accounts::Right::Statistics)) WindowRegistry::open<frmmmpi12>();
}
