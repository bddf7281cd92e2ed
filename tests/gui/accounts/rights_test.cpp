// Each role against each guarded command, called directly as a menu would: what the role may not do
// is refused with the Chinese message and opens nothing; the main window disables the same commands.
#include "core/accounts/Operator.h"
#include "gui/accounts/Seat.h"
#include "gui/datamgmt/Commands.h"
#include "gui/datamgmt/DataSetCommands.h"
#include "gui/datamgmt/DatabaseConnection.h"
#include "gui/groups/Commands.h"
#include "gui/records/Commands.h"
#include "gui/scoring/Commands.h"
#include "gui/session/Commands.h"
#include "gui/shell/Frmmmpimain.h"
#include "gui/stats/Commands.h"
#include "support/TestSupport.h"
#include "support/WindowDriving.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QPushButton>

using Accounts::Right;
using Accounts::Role;

namespace {
struct Guarded {
  const char* command;
  std::function<void()> run;
  Right right;
  bool admin, counsellor, clerk;  // allowed?
};

const QList<Guarded>& guarded() {
  static const QList<Guarded> table{
      {"开始测试", [] { StartTest(); }, Right::RunTest, true, true, true},
      {"答卷录入", [] { openPaperEntry(); }, Right::RunTest, true, true, true},
      {"朗读与大字", [] { openAccessSettings(); }, Right::RunTest, true, true, true},
      {"套版计分", [] { openTemplateScoring(); }, Right::ScoreTemplates, true, true, true},
      {"普通查询", [] { openAllRecords(); }, Right::SeeRecords, true, true, false},
      {"按序号查询", [] { openQueryById(); }, Right::SeeRecords, true, true, false},
      {"按姓名查询", [] { openQueryByName(); }, Right::SeeRecords, true, true, false},
      {"按性别查询", [] { openQueryBySex(); }, Right::SeeRecords, true, true, false},
      {"按年龄查询", [] { openQueryByAge(); }, Right::SeeRecords, true, true, false},
      {"分类查询", [] { openClassifiedQuery(); }, Right::SeeRecords, true, true, false},
      {"数据导出", [] { openTransfer(QStringLiteral("export")); }, Right::ExportRecords, true, true, false},
      {"数据导入", [] { openTransfer(QStringLiteral("import")); }, Right::ImportRecords, true, false, false},
      {"数据备份", [] { openBackup(); }, Right::BackupRestore, true, false, false},
      {"导入授权数据", [] { openDataSetImport(nullptr); }, Right::EditDataSet, true, false, false},
      {"数据库连接", [] { openDatabaseConnection(nullptr); }, Right::EditDataSet, true, false, false},
      {"重新计分", [] { openRescore(nullptr); }, Right::EditDataSet, true, false, false},
      {"知情同意书", [] { openNoticeEditor(nullptr); }, Right::EditDataSet, true, false, false},
      {"样本概况", [] { openSampleOverview(); }, Right::Statistics, true, true, false},
      {"总体统计", [] { openOverallStats(); }, Right::Statistics, true, true, false},
      {"团体分析", [] { openGroupAnalysis(); }, Right::Statistics, true, true, false},
      {"账户管理", [] { Seat::openAccounts(); }, Right::ManageAccounts, true, false, false},
  };
  return table;
}

int openWindows() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog)) ++n;
  return n;
}

void closeAll() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) w->close();
  processEvents();
}

}  // namespace

TEST(Rights, EachRoleAgainstEachGuardedCommand) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  for (Role role : {Role::Administrator, Role::Counsellor, Role::Clerk}) {
    SignedIn as(role);
    for (const Guarded& g : guarded()) {
      const bool allowed = role == Role::Administrator ? g.admin : role == Role::Counsellor ? g.counsellor : g.clerk;
      const std::string where = Accounts::roleName(role).toStdString() + " " + g.command;
      EXPECT_EQ(Accounts::allows(role, g.right), allowed) << where;
      dialogs.clear();
      g.run();
      processEvents();
      const QString refusal = Accounts::refusal(role, g.right);
      EXPECT_EQ(dialogs.messages().contains(refusal), !allowed) << where;
      if (!allowed) {
        EXPECT_EQ(openWindows(), 0) << where;
        EXPECT_EQ(dialogs.calls.size(), 1) << where;
      }
      closeAll();
    }
  }
  EXPECT_EQ(Accounts::refusal(Role::Clerk, Right::SeeRecords),
            QStringLiteral("当前操作员（录入员）无权查看已存档案。"));
}

TEST(Rights, TheMainWindowDisablesWhatTheRoleMayNotDo) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  Frmmmpimain w;
  struct Control {
    QObject* control;
    Right right;
  } controls[] = {
      {w.Command2, Right::RunTest},        {w.mnutest, Right::RunTest},
      {w.Command4, Right::ScoreTemplates}, {w.Command3, Right::SeeRecords},
      {w.mmpiname, Right::SeeRecords},     {w.output, Right::ExportRecords},
      {w.input, Right::ImportRecords},     {w.backup, Right::BackupRestore},
      {w.importdata, Right::EditDataSet},  {w.rescore, Right::EditDataSet},
      {w.mnunotice, Right::EditDataSet},   {w.exampl, Right::Statistics},
      {w.groupwork, Right::Statistics},    {w.mnuaccounts, Right::ManageAccounts},
      {w.audittrail, Right::ViewAudit},    {w.mnuretention, Right::DeleteRecords},
  };
  auto enabled = [](QObject* o) {
    if (auto* a = qobject_cast<QAction*>(o)) return a->isEnabled();
    return qobject_cast<QWidget*>(o)->isEnabled();
  };
  // With no accounts in use everything is there, as it always was; 修改密码 and 注销 have nobody to serve.
  for (const Control& c : controls) EXPECT_TRUE(enabled(c.control)) << c.control->objectName().toStdString();
  EXPECT_FALSE(w.mnulogout->isEnabled());
  for (Role role : {Role::Clerk, Role::Counsellor, Role::Administrator}) {
    SignedIn as(role);
    emit Seat::notifier()->operatorChanged();
    for (const Control& c : controls)
      EXPECT_EQ(enabled(c.control), Accounts::allows(role, c.right))
          << Accounts::roleName(role).toStdString() << " " << c.control->objectName().toStdString();
    EXPECT_TRUE(w.mnulogout->isEnabled());
    EXPECT_TRUE(w.mnupassword->isEnabled());
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral("测试员（%1）").arg(Accounts::roleName(role))));
  }
}
