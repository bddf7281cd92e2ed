#include "core/accounts/Operator.h"

#include <QCoreApplication>

namespace Accounts {

namespace {
Operator g_current;
bool g_inUse = false;
}  // namespace

QString roleName(Role role) {
  switch (role) {
    case Role::Administrator:
      return QStringLiteral("管理员");
    case Role::Counsellor:
      return QStringLiteral("咨询师");
    case Role::Clerk:
      return QStringLiteral("录入员");
  }
  return {};
}

bool roleFromName(const QString& name, Role* role) {
  for (Role r : {Role::Administrator, Role::Counsellor, Role::Clerk}) {
    if (roleName(r) == name) {
      *role = r;
      return true;
    }
  }
  return false;
}

bool allows(Role role, Right right) {
  switch (role) {
    case Role::Administrator:
      return true;
    case Role::Counsellor:
      switch (right) {
        case Right::RunTest:
        case Right::ScoreTemplates:
        case Right::SeeRecords:
        case Right::PrintRecords:
        case Right::ExportRecords:
        case Right::CorrectRecords:
        case Right::Statistics:
          return true;
        default:
          return false;
      }
    case Role::Clerk:
      return right == Right::RunTest || right == Right::ScoreTemplates;
  }
  return false;
}

QString rightName(Right right) {
  QString what;
  switch (right) {
    case Right::RunTest:
      what = QStringLiteral("进行测试");
      break;
    case Right::ScoreTemplates:
      what = QStringLiteral("模板计分");
      break;
    case Right::SeeRecords:
      what = QStringLiteral("查看已存档案");
      break;
    case Right::PrintRecords:
      what = QStringLiteral("打印已存档案");
      break;
    case Right::ExportRecords:
      what = QStringLiteral("导出档案");
      break;
    case Right::Statistics:
      what = QStringLiteral("进行统计");
      break;
    case Right::ImportRecords:
      what = QStringLiteral("导入档案");
      break;
    case Right::DeleteRecords:
      what = QStringLiteral("删除档案");
      break;
    case Right::CorrectRecords:
      what = QStringLiteral("更正档案");
      break;
    case Right::EditDataSet:
      what = QStringLiteral("修改数据集");
      break;
    case Right::BackupRestore:
      what = QStringLiteral("备份或恢复数据");
      break;
    case Right::ManageAccounts:
      what = QStringLiteral("管理账户");
      break;
    case Right::ViewAudit:
      what = QStringLiteral("查看审计记录");
      break;
  }
  return what;
}

QString refusal(Role role, Right right) {
  return QStringLiteral("当前操作员（%1）无权%2。").arg(roleName(role), rightName(right));
}

const Operator& current() { return g_current; }
void setCurrent(const Operator& op) { g_current = op; }
bool inUse() { return g_inUse; }
void setInUse(bool on) { g_inUse = on; }

}  // namespace Accounts
