// 系统文件 › 重新计分: the administrator's command over the whole archive, its message naming the
// records without answers, and the report of a record that another data set scored.
#include "core/base/FactorOrder.h"
#include "core/records/RecordListModel.h"
#include "core/records/StoredAnswers.h"
#include "core/rescore/Rescore.h"
#include "core/session/CurrentTest.h"
#include "core/store/Schema.h"
#include "gui/datamgmt/DataSetCommands.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/records/Commands.h"
#include "gui/records/frmmmpi8.h"
#include "gui/report/frmmmpi6.h"
#include "support/RecordFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTableView>

TEST(RescoreWindow, ScoresTheArchiveAndTheReportNamesAnotherSet) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  CurrentTest() = CurrentTestRecord{};
  QVariantMap values{{QStringLiteral("姓名"), QStringLiteral("甲")},
                     {QStringLiteral("性别"), QStringLiteral("男")},
                     {QStringLiteral("测试日期"), QStringLiteral("2026-05-01")}};
  for (const QString& f : FactorOrder::typeStrings()) values.insert(f, 77);
  const qint64 kept = addRecord(values);
  values.insert(QStringLiteral("姓名"), QStringLiteral("乙"));
  const qint64 none = addRecord(values);
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QString error;
  ASSERT_TRUE(StoredAnswers::save(db, kept, QByteArray(399, '1'), &error)) << error.toStdString();

  // Asked first; 否 changes nothing.
  dialogs.confirmAnswers = {false};
  openRescore(nullptr);
  EXPECT_TRUE(Rescore::history(db, kept).isEmpty());
  dialogs.clear();
  dialogs.confirmAnswers = {true};
  openRescore(nullptr);
  const QString said = dialogs.messages().join(QLatin1Char('\n'));
  EXPECT_TRUE(said.contains(QStringLiteral("重新计分完成：按当前数据集重新计分 1 份记录"))) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("1 份记录没有保存答卷，未重新计分（序号 %1）").arg(none)))
      << said.toStdString();
  ASSERT_EQ(Rescore::history(db, kept).size(), 1);

  // The set in use changes: the kept record's report names the set that scored it; the other record,
  // never scored again, says nothing of it.
  const QString first = Rescore::currentStamp(db);
  for (const QString& file : {DataFolder::recordsDb(), DataFolder::keyDb()}) {
    QSqlDatabase of = Db::open(file, Db::Kind::Ours);
    ASSERT_TRUE(Schema::setMeta(of, Schema::kStampKey, QStringLiteral("another-set")));
  }
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    openAllRecords();
    auto* list = WindowRegistry::find<frmmmpi8>();
    ASSERT_NE(list, nullptr);
    list->findChild<QTableView*>()->setCurrentIndex(list->model()->index(row, 0));
    list->ShowStoredRecord();
    processEvents();
    auto* report = WindowRegistry::find<frmmmpi6>();
    ASSERT_NE(report, nullptr);
    const QString notes = report->findChild<QPlainTextEdit*>(QStringLiteral("RichTextBox2"))->toPlainText();
    EXPECT_EQ(notes.contains(QStringLiteral("另一套数据集（标记 %1）").arg(first)), row == 0) << notes.toStdString();
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    processEvents();
  }
}
