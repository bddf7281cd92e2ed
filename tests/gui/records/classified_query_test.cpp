// The classified query window: one search button per chosen row, empty values, the date search.
#include "core/base/Clock.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/records/Commands.h"
#include "gui/records/frmmmpi17.h"
#include "support/RecordFixture.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSqlRecord>
#include <QTest>
#include "core/records/RecordListModel.h"

namespace {
// Opens the real window on three stored records with a fixed date. The tests click its widgets and
// compare the IDs in its model and the messages caught by `dialogs`.
class ClassifiedQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the window opens, because the window fills its date boxes from the clock
    // while loading.
    Clock::setToday(QDate(2003, 9, 5));
    // The records get the IDs 1, 2 and 3 in the order they are added, and the tests name them by
    // these. Records 1 and 3 share a name but not a sex, 1 and 2 lie a day apart, and 3 has no
    // date, education or occupation, so each search has its own answer.
    addRecord({{QStringLiteral("姓名"), QStringLiteral("五日")},
               {QStringLiteral("性别"), QStringLiteral("女")},
               {QStringLiteral("文化"), QStringLiteral("本科")},
               {QStringLiteral("职业"), QStringLiteral("教师")},
               {QStringLiteral("测试日期"), QStringLiteral("2003-09-05")}});
    addRecord({{QStringLiteral("姓名"), QStringLiteral("六日")},
               {QStringLiteral("性别"), QStringLiteral("男")},
               {QStringLiteral("文化"), QStringLiteral("高中")},
               {QStringLiteral("职业"), QStringLiteral("工人")},
               {QStringLiteral("测试日期"), QStringLiteral("2003-09-06")}});
    addRecord({{QStringLiteral("姓名"), QStringLiteral("五日")}, {QStringLiteral("性别"), QStringLiteral("男")}});
    openClassifiedQuery();
    w = WindowRegistry::find<frmmmpi17>();
    // A fatal failure in SetUp keeps the test body from running, so the tests use `w` without
    // checking it again.
    ASSERT_NE(w, nullptr);
  }
  void TearDown() override {
    // The clock is shared by the whole test program, so the fixed day is taken back here. The
    // windows are closed here too, while the data folder and the scripted dialogs still exist.
    Clock::setToday({});
    for (QWidget* top : QApplication::topLevelWidgets()) top->close();
    processEvents();
  }
  // The IDs, column 0, of the rows in the model, in the order shown.
  QList<qlonglong> shown() const {
    QList<qlonglong> out;
    for (int r = 0; r < w->model()->rowCount(); ++r) out << w->model()->record(r).value(0).toLongLong();
    return out;
  }
  QList<bool> enabled() const {
    QList<bool> out;
    for (QPushButton* b : w->Command) out << b->isEnabled();
    return out;
  }

  // Declared first, so it is built before the other members and destroyed after them.
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  frmmmpi17* w = nullptr;
};
}  // namespace

TEST_F(ClassifiedQueryTest, LoadsWithAllRecordsAndTodaysDate) {
  EXPECT_EQ(w->windowTitle(), QStringLiteral("明尼苏达多相人格测定分类查询"));
  EXPECT_TRUE(w->Option[0]->isChecked());
  EXPECT_EQ(enabled(), (QList<bool>{true, false, false, false, false}));
  EXPECT_EQ(shown(), (QList<qlonglong>{1, 2, 3}));
  EXPECT_EQ(w->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("姓名"));
  EXPECT_EQ(w->CboYear->currentText(), QStringLiteral("2003"));
  EXPECT_EQ(w->CboYear->itemText(0), QStringLiteral("2000"));
  // The years run from 2000 to the year of the clock, here 2003.
  EXPECT_EQ(w->CboYear->itemText(w->CboYear->count() - 1), QStringLiteral("2003"));
  EXPECT_EQ(w->cboMonth->currentText(), QStringLiteral("9"));
  EXPECT_EQ(w->cboMonth->count(), 12);
  EXPECT_EQ(w->cboDay->currentText(), QStringLiteral("5"));
  // The day box offers 31 days even though September has 30, so an impossible date can be chosen;
  // the date search has to catch it.
  EXPECT_EQ(w->cboDay->count(), 31);
  for (QComboBox* c : {w->Combo1, w->Combo2, w->Combo3}) EXPECT_TRUE(c->currentText().isEmpty());
  EXPECT_EQ(w->Combo3->count(), 16);
  EXPECT_EQ(w->Combo2->itemText(0), QStringLiteral("文盲"));
  // In the centre of the screen, not over the main window's menu in the corner.
  const QRect screen = w->screen()->geometry();
  EXPECT_NEAR(w->frameGeometry().center().x(), screen.center().x(), 2);
  EXPECT_NEAR(w->frameGeometry().center().y(), screen.center().y(), 2);
}

TEST_F(ClassifiedQueryTest, OnlyTheChosenRowSearches) {
  // Row 0 is left out because it is chosen from the start. The click goes to the left edge, where
  // the round mark is: a radio button ignores clicks beyond its mark and text, and the centre may
  // lie there.
  for (int r : {2, 4, 1, 3}) {
    QTest::mouseClick(w->Option[r], Qt::LeftButton, {}, QPoint(4, 4));
    QList<bool> expected{false, false, false, false, false};
    expected[r] = true;
    EXPECT_EQ(enabled(), expected) << r;
  }
}

TEST_F(ClassifiedQueryTest, TextSearchesAndEmptyValues) {
  w->Text1->setText(QStringLiteral("五日"));
  QTest::mouseClick(w->Command[0], Qt::LeftButton);
  EXPECT_EQ(shown(), (QList<qlonglong>{1, 3}));
  w->Text1->clear();
  // An empty value gives the message and also lists all records again, replacing the result of the
  // search before.
  QTest::mouseClick(w->Command[0], Qt::LeftButton);
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("请输入欲查询的姓名")});
  EXPECT_EQ(shown(), (QList<qlonglong>{1, 2, 3}));

  QTest::mouseClick(w->Option[1], Qt::LeftButton, {}, QPoint(4, 4));
  w->Combo1->setCurrentIndex(1);
  QTest::mouseClick(w->Command[1], Qt::LeftButton);
  EXPECT_EQ(shown(), QList<qlonglong>{1});

  // One row of the window: its option, the box holding the value, the message for an empty value
  // and the IDs that the value finds.
  struct Row {
    int row;
    QComboBox* combo;
    QString value, message;
    QList<qlonglong> found;
  };
  // Row 1 has no value because its search was just tested, so it takes the empty branch; the other
  // two search first and are emptied afterwards.
  for (const Row& r : {Row{1, w->Combo1, {}, QStringLiteral("请选择查询性别"), {}},
                       Row{2, w->Combo2, QStringLiteral("高中"), QStringLiteral("请选择文化类别！"), {2}},
                       Row{3, w->Combo3, QStringLiteral("教师"), QStringLiteral("请选择职业类别！"), {1}}}) {
    QTest::mouseClick(w->Option[r.row], Qt::LeftButton, {}, QPoint(4, 4));
    dialogs.clear();
    r.combo->setEditText(r.value);
    QTest::mouseClick(w->Command[r.row], Qt::LeftButton);
    if (r.value.isEmpty()) {
      EXPECT_EQ(dialogs.messages(), QStringList{r.message});
      EXPECT_EQ(shown().size(), 3);
    } else {
      EXPECT_TRUE(dialogs.messages().isEmpty());
      EXPECT_EQ(shown(), r.found);
    }
    r.combo->setEditText(QString());
    QTest::mouseClick(w->Command[r.row], Qt::LeftButton);
    // Only the last message is looked at: for row 1 the same message has come up twice since the
    // last clear.
    EXPECT_EQ(dialogs.messages().last(), r.message);
    EXPECT_EQ(shown().size(), 3);
  }
}

TEST_F(ClassifiedQueryTest, DateSearchOnTheDayAndTheDayAfter) {
  QTest::mouseClick(w->Option[4], Qt::LeftButton, {}, QPoint(4, 4));
  // Searches with the date the window loaded with, 2003-9-5, which is record 1.
  QTest::mouseClick(w->Command[4], Qt::LeftButton);
  EXPECT_EQ(shown(), QList<qlonglong>{1});
  // Index 5 is day 6, as the list starts with day 1.
  w->cboDay->setCurrentIndex(5);
  QTest::mouseClick(w->Command[4], Qt::LeftButton);
  EXPECT_EQ(shown(), QList<qlonglong>{2});
  EXPECT_TRUE(dialogs.messages().isEmpty());

  // An impossible day or letters: a clear message, and the last result stays.
  for (const auto& [month, day] : {std::pair{"2", "30"}, std::pair{"9", "五"}}) {
    // 2003 has no 30 February, and 五 is not a number. Unlike an empty name, a bad date leaves the
    // list alone, so record 2 from the search before stays.
    dialogs.clear();
    w->cboMonth->setEditText(QString::fromUtf8(month));
    w->cboDay->setEditText(QString::fromUtf8(day));
    QTest::mouseClick(w->Command[4], Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages().first().contains(QStringLiteral("不是有效的日期"))) << month << day;
    EXPECT_EQ(shown(), QList<qlonglong>{2});
  }
  QTest::mouseClick(w->Command7, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi17>(), nullptr);
}

TEST_F(ClassifiedQueryTest, EnterRunsTheSearchOfTheChosenRow) {
  w->show();
  w->activateWindow();
  // A widget only gets the keyboard focus in an active window, so the keys wait for that.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  w->Text1->setText(QStringLiteral("五日"));
  w->Text1->setFocus();
  QTest::keyClick(w->Text1, Qt::Key_Return);
  EXPECT_EQ(shown(), (QList<qlonglong>{1, 3}));

  QTest::mouseClick(w->Option[3], Qt::LeftButton, {}, QPoint(4, 4));
  w->Combo3->setEditText(QStringLiteral("工人"));
  w->Combo3->setFocus();
  // The focus of an editable combo box is in its line edit, so the key goes there. Key_Enter is
  // the keypad's key and Key_Return the main one; the two searches cover both.
  QTest::keyClick(w->Combo3->lineEdit(), Qt::Key_Enter);
  EXPECT_EQ(shown(), QList<qlonglong>{2});
  EXPECT_TRUE(dialogs.messages().isEmpty());
  // Esc is 退   出, as in the other query windows.
  QTest::keyClick(w->Combo3->lineEdit(), Qt::Key_Escape);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi17>(), nullptr);
}
