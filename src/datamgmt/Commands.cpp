// Data-management commands.
#include "datamgmt/Commands.h"

#include "platform/NotReady.h"

void openTransfer(const QString&) { notReady(); }
void openBackup() { notReady(); }
