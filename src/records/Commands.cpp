// Record-search commands.
#include "records/Commands.h"

#include "platform/NotReady.h"

void openAllRecords() { notReady(); }
void openQueryById() { notReady(); }
void openQueryByName() { notReady(); }
void openQueryBySex() { notReady(); }
void openQueryByAge() { notReady(); }
void openClassifiedQuery() { notReady(); }
