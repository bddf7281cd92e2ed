// Opening the read-aloud and large-print settings.
#include "gui/kit/WindowRegistry.h"
#include "gui/session/Commands.h"
#include "gui/session/frmmmpiAccess.h"

void openAccessSettings() { WindowRegistry::open<frmmmpiAccess>(); }
