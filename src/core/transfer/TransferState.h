// The direction, file mode, other file and other table of an export or import.
#pragma once

#include <QString>

struct TransferStateRecord {
  QString direction;      // "export" or "import"
  QString file_mode;      // "create" or "open"
  QString other_db_path;  // as the file dialog returned it, or the URL of a server whose table is used
  QString other_table;    // chosen in frmmmpi16 on the "打 开" path
};

TransferStateRecord& TransferState();
