// Opening the report window.
#include "platform/NotReady.h"
#include "report/Commands.h"

void openReportWindow() { notReady(); }
