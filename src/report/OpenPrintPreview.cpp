// Opening the report's print preview.
#include "platform/NotReady.h"
#include "report/Commands.h"

void openPrintPreview() { notReady(); }
