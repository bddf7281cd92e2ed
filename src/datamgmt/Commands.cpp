// Data-management commands.
#include "datamgmt/Commands.h"

#include "datamgmt/TransferState.h"
#include "datamgmt/frmmmpi14.h"
#include "datamgmt/frmmmpi18.h"
#include "shell/WindowRegistry.h"

#include <QPushButton>

// Stores the direction before opening frmmmpi14, so code that runs during opening already sees it;
// the backup command just opens frmmmpi18.
void openTransfer(const QString& direction) {
  TransferState().direction = direction;
  WindowRegistry::open<frmmmpi14>()->Command1->setEnabled(true);
}

void openBackup() { WindowRegistry::open<frmmmpi18>(); }
