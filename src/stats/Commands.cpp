// Statistics commands.
#include "stats/Commands.h"

#include "platform/NotReady.h"

void openSampleOverview() { notReady(); }
void openOverallStats() { notReady(); }
