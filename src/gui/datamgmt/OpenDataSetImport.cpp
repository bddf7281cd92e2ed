// The menu command that loads a licensed data set.
#include "core/audit/Audit.h"
#include "core/store/DataSetImport.h"
#include "gui/datamgmt/DataSetCommands.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/RightGuard.h"

#include <QDir>

void openDataSetImport(QWidget* parent) {
  if (!mayDo(Accounts::Right::EditDataSet, parent)) return;
  const QString dir = Dialogs::existingDirectory(parent, QStringLiteral("选择授权数据所在的文件夹"), QString());
  if (dir.isEmpty()) return;
  const QString title = QStringLiteral("导入授权数据");
  if (!Dialogs::confirm(
          parent,
          QStringLiteral("导入将替换题目、计分键、常模和分析文本，并清空当前答卷；已保存的测试记录不受影响。"
                         "是否继续？"),
          title))
    return;
  QString why;
  if (!Audit::record(Audit::Action::ImportDataSet, {}, QStringLiteral("从文件夹 %1").arg(QDir::toNativeSeparators(dir)),
                     &why)) {
    Dialogs::message(parent, Audit::refusal(QStringLiteral("没有导入"), why), title, Dialogs::Icon::Warning);
    return;
  }
  QStringList faults;
  QString done;
  if (!DataSetImport::run(dir, &faults, &done)) {
    Audit::record(Audit::Action::ImportDataSet, {},
                  QStringLiteral("从文件夹 %1 的导入未完成：%2").arg(QDir::toNativeSeparators(dir), faults.value(0)));
    QStringList shown = faults.mid(0, 20);
    if (faults.size() > shown.size()) shown << QStringLiteral("……共 %1 处错误").arg(faults.size());
    Dialogs::message(parent, QStringLiteral("导入未完成：\n") + shown.join(QLatin1Char('\n')), title,
                     Dialogs::Icon::Warning);
    return;
  }
  Dialogs::message(parent, done, title, Dialogs::Icon::Information);
}
