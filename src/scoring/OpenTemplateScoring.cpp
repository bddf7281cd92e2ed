// Opening template scoring.
#include "platform/NotReady.h"
#include "scoring/Commands.h"

void openTemplateScoring() { notReady(); }
