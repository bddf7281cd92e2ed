// Statistics commands.
#include "stats/Commands.h"

#include "shell/WindowRegistry.h"
#include "stats/frmmmpi12.h"
#include "stats/frmmmpi19.h"

// Opens the two statistics windows through WindowRegistry, one form for each command.
void openSampleOverview() { WindowRegistry::open<frmmmpi19>(); }
void openOverallStats() { WindowRegistry::open<frmmmpi12>(); }
