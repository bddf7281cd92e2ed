// The group analysis window on real widgets: a group from the record list or from dates, the
// screening list and its keyboard, local norms refused on a small group.
#include "core/base/Settings.h"
#include "core/records/RecordQuery.h"
#include "gui/groups/frmmmpiGroup.h"
#include "gui/groups/frmmmpiGroupPrint.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/records/Commands.h"
#include "gui/records/frmmmpi8.h"
#include "gui/report/frmmmpi6.h"
#include "support/RecordFixture.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

namespace {
class GroupWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings::setText(Settings::Key::ScreeningThreshold, QStringLiteral("70"));
    for (int k = 0; k < 14; ++k) setNorms(k, 10, 5, 10, 5);
    // Sc raw 20 → T 70, 19 → 68, 10 → 50; the third is raised on Pt (raw 25 → 80).
    addRecord({{QStringLiteral("姓名"), QStringLiteral("甲")},
               {QStringLiteral("性别"), QStringLiteral("男")},
               {QStringLiteral("测试日期"), QStringLiteral("2026-11-02")},
               {QStringLiteral("Sc"), 20}});
    addRecord({{QStringLiteral("姓名"), QStringLiteral("乙")},
               {QStringLiteral("性别"), QStringLiteral("女")},
               {QStringLiteral("测试日期"), QStringLiteral("2026-11-03")},
               {QStringLiteral("Sc"), 19}});
    addRecord({{QStringLiteral("姓名"), QStringLiteral("丙")},
               {QStringLiteral("性别"), QStringLiteral("女")},
               {QStringLiteral("测试日期"), QStringLiteral("2026-12-03")},
               {QStringLiteral("Pt"), 25}});
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    processEvents();
  }
  static QStringList names(const QTableWidget* grid) {
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r) out << grid->item(r, 1)->text();
    return out;
  }

  TestDataFolder folder;
  ScriptedDialogs dialogs;
};
}  // namespace

TEST_F(GroupWindowTest, RecordListGroupScreeningAndTheReportOfARow) {
  RecordQuery() = RecordQueryRecord{};
  openAllRecords();
  auto* list = WindowRegistry::find<frmmmpi8>();
  ASSERT_NE(list, nullptr);
  QTest::mouseClick(list->Command4, Qt::LeftButton);
  auto* group = WindowRegistry::find<frmmmpiGroup>();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->members().size(), 3u);
  EXPECT_EQ(names(group->screenGrid), QStringList({QStringLiteral("丙"), QStringLiteral("甲")}));
  group->thresholdBox->setValue(60);  // the moderate mark takes in 乙's 68
  EXPECT_EQ(names(group->screenGrid), QStringList({QStringLiteral("丙"), QStringLiteral("甲"), QStringLiteral("乙")}));

  // Enter on a row of the list opens that record's report.
  group->activateWindow();
  group->screenGrid->setFocus();
  group->screenGrid->setCurrentCell(1, 0);
  QTest::keyClick(group->screenGrid, Qt::Key_Return);
  ASSERT_NE(WindowRegistry::find<frmmmpi6>(), nullptr);
  EXPECT_EQ(CurrentTest().name, QStringLiteral("甲"));
}

TEST_F(GroupWindowTest, DatesSelectAGroupAndSmallGroupsGiveNoLocalNorms) {
  auto* group = WindowRegistry::open<frmmmpiGroup>();
  group->fromDate->setDate(QDate(2026, 11, 1));
  group->toDate->setDate(QDate(2026, 11, 30));
  QTest::mouseClick(group->selectButton, Qt::LeftButton);
  EXPECT_EQ(group->members().size(), 2u);
  EXPECT_EQ(names(group->screenGrid), QStringList({QStringLiteral("甲")}));
  EXPECT_TRUE(group->summaryText->toPlainText().contains(QStringLiteral("记录数：2（男 1，女 1，其他 0）")));

  group->normName->setText(QStringLiteral("本校"));
  QTest::mouseClick(group->normCompute, Qt::LeftButton);
  ASSERT_FALSE(dialogs.messages().isEmpty());
  EXPECT_TRUE(dialogs.messages().last().contains(QStringLiteral("至少需要同一性别的 100 份记录")));
  EXPECT_FALSE(group->normSave->isEnabled());

  // The report's printout opens in its own preview window.
  QTest::mouseClick(group->reportPrint, Qt::LeftButton);
  EXPECT_NE(WindowRegistry::find<frmmmpiGroupPrint>(), nullptr);
}
