// Opening template scoring.
#include "scoring/Commands.h"
#include "scoring/frmmmpi21.h"
#include "shell/WindowRegistry.h"

void openTemplateScoring() { WindowRegistry::open<frmmmpi21>(); }
