// What each role may do, right by right, as the table of roles in help/accounts.html has it: a
// right given to or taken from a role by mistake fails here, whether or not a command uses it.
#include "core/accounts/Operator.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using Accounts::Right;
using Accounts::Role;

TEST(RoleRights, EachRightOfEachRole) {
  const struct {
    Right right;
    bool admin, counsellor, clerk;
  } table[] = {
      {Right::RunTest, true, true, true},         {Right::ScoreTemplates, true, true, true},
      {Right::SeeRecords, true, true, false},     {Right::PrintRecords, true, true, false},
      {Right::ExportRecords, true, true, false},  {Right::ImportRecords, true, false, false},
      {Right::Statistics, true, true, false},     {Right::DeleteRecords, true, false, false},
      {Right::CorrectRecords, true, true, false}, {Right::EditDataSet, true, false, false},
      {Right::BackupRestore, true, false, false}, {Right::ManageAccounts, true, false, false},
      {Right::ViewAudit, true, false, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(Accounts::rightName(row.right).toStdString());
    EXPECT_EQ(Accounts::allows(Role::Administrator, row.right), row.admin);
    EXPECT_EQ(Accounts::allows(Role::Counsellor, row.right), row.counsellor);
    EXPECT_EQ(Accounts::allows(Role::Clerk, row.right), row.clerk);
  }
}
