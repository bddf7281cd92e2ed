// Opening template scoring.
#include "gui/scoring/Commands.h"
#include "gui/scoring/frmmmpi21.h"
#include "gui/kit/WindowRegistry.h"

void openTemplateScoring() { WindowRegistry::open<frmmmpi21>(); }
