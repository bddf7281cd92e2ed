// Statistics commands.
#include "gui/stats/Commands.h"

#include "gui/kit/WindowRegistry.h"
#include "gui/stats/frmmmpi12.h"
#include "gui/stats/frmmmpi19.h"

void openSampleOverview() { WindowRegistry::open<frmmmpi19>(); }
void openOverallStats() { WindowRegistry::open<frmmmpi12>(); }
