// Data-management commands.
#include "gui/datamgmt/Commands.h"

#include "core/transfer/TransferState.h"
#include "gui/datamgmt/frmmmpi14.h"
#include "gui/datamgmt/frmmmpi18.h"
#include "gui/kit/WindowRegistry.h"

#include <QPushButton>

void openTransfer(const QString& direction) {
  TransferState().direction = direction;
  WindowRegistry::open<frmmmpi14>()->Command1->setEnabled(true);
}

void openBackup() { WindowRegistry::open<frmmmpi18>(); }
