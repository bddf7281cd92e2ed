// The menu command that scores the stored records again on the data set in use.
#include "core/rescore/Rescore.h"
#include "gui/datamgmt/DataSetCommands.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/RightGuard.h"

#include <QApplication>
#include <QCursor>

void openRescore(QWidget* parent) {
  if (!mayDo(Accounts::Right::EditDataSet, parent)) return;
  const QString title = QStringLiteral("重新计分");
  if (!Dialogs::confirm(parent,
                        QStringLiteral("将按当前数据集的计分键，用每份记录保存的答卷重新计算全部已存记录的原始分；"
                                       "原来的原始分存入计分历史。没有保存答卷的记录保持不变。是否继续？"),
                        title))
    return;
  Rescore::Result result;
  QString error;
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  const bool done = Rescore::run({}, QStringLiteral("重新计分"), &result, &error);
  QApplication::restoreOverrideCursor();
  if (!done) {
    Dialogs::message(parent, QStringLiteral("重新计分未完成：\n") + error, title, Dialogs::Icon::Warning);
    return;
  }
  Dialogs::message(parent, QStringLiteral("重新计分完成：") + Rescore::summary({}, result), title,
                   Dialogs::Icon::Information);
}
