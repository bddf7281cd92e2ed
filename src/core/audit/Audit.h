// The audit trail: one row for each thing done to the records, the accounts and the archive.
#pragma once

#include <QList>
#include <QString>

namespace Audit {

enum class Action {
  Login,
  LoginFailed,
  Logout,
  Lock,
  ReportOpened,   // a stored record's report shown
  ReportPrinted,  // printed
  ReportPdf,      // written to PDF
  Export,         // CSV, research export, transfer out, migrate
  Delete,
  ImportDataSet,
  Backup,
  Restore,
  AccountChange,  // added, disabled, password reset or changed, role changed, login switched on or off
};

// Adds the row (now, the current operator, this workstation, the action, the record IDs, a detail text)
// to the trail of the store in use. False with a Chinese message in *error when the row was not stored.
bool record(Action action, const QList<qint64>& recordIds = {}, const QString& detail = {}, QString* error = nullptr);

}  // namespace Audit
