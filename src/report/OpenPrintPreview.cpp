// Opening the report's print preview.
#include "report/Commands.h"
#include "report/frmmmpi5.h"
#include "shell/WindowRegistry.h"

void openPrintPreview() { WindowRegistry::open<frmmmpi5>(); }
