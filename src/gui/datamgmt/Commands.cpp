// Data-management commands.
#include "gui/datamgmt/Commands.h"

#include "core/transfer/TransferState.h"
#include "gui/datamgmt/frmmmpi14.h"
#include "gui/datamgmt/frmmmpi18.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/kit/RightGuard.h"

#include <QPushButton>

void openTransfer(const QString& direction) {
  if (!mayDo(direction == QLatin1String("import") ? Accounts::Right::ImportRecords : Accounts::Right::ExportRecords))
    return;
  TransferState().direction = direction;
  WindowRegistry::open<frmmmpi14>()->Command1->setEnabled(true);
}

void openBackup() {
  if (mayDo(Accounts::Right::BackupRestore)) WindowRegistry::open<frmmmpi18>();
}
