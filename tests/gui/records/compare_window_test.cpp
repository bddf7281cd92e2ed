// The retest comparison from the record list, on real widgets: the subject's tests offered and
// ticked, the chart and table following the ticks, PDF and print preview.
#include "core/records/RecordQuery.h"
#include "gui/kit/CurtPrinter.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/records/Commands.h"
#include "gui/records/frmmmpi8.h"
#include "gui/records/frmmmpiCompare.h"
#include "gui/records/frmmmpiComparePrint.h"
#include "support/ComparisonFixture.h"
#include "support/PdfProbe.h"
#include "support/RecordListFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include "core/records/RecordListModel.h"

namespace {
class CompareWindow : public ::testing::Test {
 protected:
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    processEvents();
  }
  frmmmpi8* listOn(qint64 id) { return recordListOn(id); }
  TestDataFolder folder;
  ScriptedDialogs dialogs;
};
}  // namespace

TEST_F(CompareWindow, OffersTheSubjectsTestsAndFollowsTheTicks) {
  const RetestRecords r;
  frmmmpi8* list = listOn(r.second);
  ASSERT_TRUE(list);
  // On the grid's context menu, and Ctrl+R in the list.
  EXPECT_EQ(list->ActionCompare->text(), QStringLiteral("重测比较…"));
  EXPECT_TRUE(list->DBGrid1->actions().contains(list->ActionCompare));
  EXPECT_EQ(list->DBGrid1->contextMenuPolicy(), Qt::ActionsContextMenu);
  QApplication::setActiveWindow(list);
  ASSERT_TRUE(QTest::qWaitForWindowActive(list));
  QTest::keyClick(list->DBGrid1, Qt::Key_R, Qt::ControlModifier);
  processEvents();
  auto* w = WindowRegistry::find<frmmmpiCompare>();
  ASSERT_TRUE(w);
  EXPECT_TRUE(dialogs.messages().isEmpty());
  ASSERT_EQ(w->List1->count(), 3) << "李明 (男) only";
  EXPECT_TRUE(w->List1->item(0)->text().startsWith(QStringLiteral("2023.11.20")));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w->List1->item(i)->checkState(), Qt::Checked);
  EXPECT_EQ(w->data().ids, (QList<qint64>{r.first, r.second, r.third}));
  EXPECT_EQ(w->fg1->rowCount(), 1 + 3 + 1);
  EXPECT_EQ(w->fg1->item(1, 0)->text(), QStringLiteral("2023.11.20"));
  EXPECT_EQ(w->fg1->item(4, 0)->text(), QStringLiteral("变化（末次−首次）"));
  EXPECT_FALSE(w->Pic1->pixmap().isNull());
  EXPECT_TRUE(w->Command1->isEnabled());

  // One test left: nothing to compare, and the window says why.
  w->List1->item(0)->setCheckState(Qt::Unchecked);
  w->List1->item(2)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(w->Command1->isEnabled());
  EXPECT_FALSE(w->Command2->isEnabled());
  EXPECT_EQ(w->Label1->text(), QStringLiteral("请选择 2 至 5 次测试进行比较。"));
  EXPECT_EQ(w->fg1->rowCount(), 0);
  w->List1->item(2)->setCheckState(Qt::Checked);
  ASSERT_TRUE(w->Command2->isEnabled());
  EXPECT_EQ(w->data().ids, (QList<qint64>{r.second, r.third}));

  // To PDF, then the print preview of the same page.
  const QString pdf = folder.file(QStringLiteral("vergleich"));
  dialogs.fileAnswers << pdf;
  QTest::mouseClick(w->Command2, Qt::LeftButton);
  const QString text = pdfText(pdf + QStringLiteral(".pdf"));
  EXPECT_TRUE(text.contains(QStringLiteral("2024.06.01")));
  EXPECT_TRUE(text.contains(QStringLiteral("2025.01.15")));
  EXPECT_FALSE(text.contains(QStringLiteral("2023.11.20")));
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].startsWith(QStringLiteral("已保存到"))) << dialogs.messages()[0].toStdString();
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  processEvents();
  auto* preview = WindowRegistry::find<frmmmpiComparePrint>();
  ASSERT_TRUE(preview);
  ASSERT_EQ(preview->CurtPrinter1->document().pageCount(), 1);
  QStringList printed;
  for (const PrintItem& item : preview->CurtPrinter1->document().pages().first().items) printed << item.text;
  EXPECT_TRUE(printed.contains(QStringLiteral("2025.01.15")));
  preview->close();
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  QTest::keyClick(w, Qt::Key_Escape);
  processEvents();
  EXPECT_FALSE(WindowRegistry::find<frmmmpiCompare>());
}

TEST_F(CompareWindow, ASubjectWithOneTestGetsAMessageAndNoWindow) {
  const RetestRecords r;
  frmmmpi8* list = listOn(r.otherSex);
  ASSERT_TRUE(list);
  list->ActionCompare->trigger();
  processEvents();
  EXPECT_FALSE(WindowRegistry::find<frmmmpiCompare>());
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("只有一次测试记录")));
}
