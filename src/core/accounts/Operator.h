// Who works at this seat: the operator signed in, their role, and what each role may do.
#pragma once

#include <QString>

namespace Accounts {

enum class Role { Administrator, Counsellor, Clerk };
// "管理员", "咨询师", "录入员".
QString roleName(Role role);
// The role of a stored role name; false for a name that is none of the three.
bool roleFromName(const QString& name, Role* role);

// What an operator may be refused. A window disables what the role may not do, and the command itself
// refuses it again (the menu is not the only way in).
enum class Right {
  RunTest,         // give the test at this seat, paper entry
  ScoreTemplates,  // score with the answer-sheet templates
  SeeRecords,      // open stored records, their reports, queries, the record list, groups
  PrintRecords,    // print a stored record's report or write it to PDF
  ExportRecords,   // CSV, transfer out of the archive, research exports
  ImportRecords,   // transfer records from another file into the archive
  Statistics,      // the statistics windows
  DeleteRecords,   // delete stored records
  CorrectRecords,  // correct a stored record's personal data or scores
  EditDataSet,     // import a data set, change norms, keys, items, settings of the archive
  BackupRestore,   // back up, restore, migrate to a server
  ManageAccounts,  // the account window, switching login off
  ViewAudit,       // the audit trail
};
bool allows(Role role, Right right);
// What the right lets one do: "查看已存档案".
QString rightName(Right right);
// "当前操作员（录入员）无权查看已存档案。": the refusal a window or a command shows.
QString refusal(Role role, Right right);

struct Operator {
  QString name;  // "" while no account is in use at this seat (login off, or no account yet)
  Role role = Role::Administrator;
};

// The operator signed in at this seat; with no accounts in use, an unnamed administrator.
const Operator& current();
void setCurrent(const Operator& op);
// True when the store has accounts and login is on: rights are then checked, subjects locked in.
bool inUse();
void setInUse(bool on);

}  // namespace Accounts
