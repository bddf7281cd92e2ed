// Entry points of data management.
#pragma once

#include <QString>

// Sets TransferState.direction ("export" or "import") and opens frmmmpi14 with "新 建" enabled.
void openTransfer(const QString& direction);
void openBackup();  // frmmmpi18 (backup and restore alike)
