// The item window on real widgets: answering by button and by the keys 1 and 2, moving, finishing.
#include "core/session/CurrentTest.h"
#include "core/session/TestSession.h"
#include "core/scoring/ScaleNames.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/report/frmmmpi6.h"
#include "gui/session/Commands.h"
#include "gui/session/frmmmpi1.h"
#include "support/ReferenceScoring.h"
#include "support/ScoringFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

namespace {

QByteArray sheetWith(std::initializer_list<std::pair<int, char>> answers) {
  QByteArray s(399, '0');
  for (auto [item, a] : answers) s[item - 1] = a;
  return s;
}

frmmmpi1* openWindow() {
  openItemWindow();
  frmmmpi1* w = WindowRegistry::find<frmmmpi1>();
  if (!w) return nullptr;
  QApplication::setActiveWindow(w);
  EXPECT_TRUE(QTest::qWaitForWindowActive(w));
  return w;
}

// Presses a key on whatever has the focus, as the keyboard does.
void type(char c) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  QTest::keyClick(target, c);
}

QString shownItem(frmmmpi1* w) { return w->Label1[2]->text(); }
QString shownAnswer(frmmmpi1* w) { return w->Label1[1]->text(); }

void closeAll() {
  for (QWidget* t : QApplication::topLevelWidgets()) {
    // A report of a result not saved asks before it closes: given up here.
    if (auto* report = qobject_cast<frmmmpi6*>(t); report && report->unsaved() && Dialogs::recorder())
      Dialogs::recorder()->confirmAnswers.prepend(true);
    t->close();
  }
  processEvents();
}
}  // namespace

TEST(ItemWindow, KeysWithFocusOnNoMovingAndBothEnds) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  ASSERT_TRUE(setAnswers(QByteArray(399, '1')));  // the last test's answers
  frmmmpi1* w = openWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("明尼苏达多相人格测定（MMPI）主窗体"));
  EXPECT_EQ(answersOnDisk(), QByteArray(399, '0'));
  EXPECT_EQ(shownItem(w), QStringLiteral("1"));
  EXPECT_EQ(shownAnswer(w), QString());
  EXPECT_FALSE(w->Label1[0]->text().isEmpty());
  EXPECT_TRUE(w->LabelDemo->isVisible());

  w->Command3->click();  // 上一题 on the first item
  EXPECT_EQ(shownItem(w), QStringLiteral("1"));

  w->Command2->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), w->Command2);
  type('1');  // 是, although 否 has the focus
  EXPECT_EQ(answersOnDisk(), sheetWith({{1, '1'}}));
  EXPECT_EQ(shownItem(w), QStringLiteral("2"));
  type('2');
  EXPECT_EQ(answersOnDisk(), sheetWith({{1, '1'}, {2, '2'}}));
  EXPECT_EQ(shownItem(w), QStringLiteral("3"));
  type('3');  // no meaning
  type('a');
  EXPECT_EQ(shownItem(w), QStringLiteral("3"));
  EXPECT_EQ(QApplication::focusWidget(), w->Command2);

  w->Command3->click();
  EXPECT_EQ(shownItem(w), QStringLiteral("2"));
  EXPECT_EQ(shownAnswer(w), QStringLiteral("否"));
  w->Command1->click();  // overwrites the earlier answer
  EXPECT_EQ(answersOnDisk(), sheetWith({{1, '1'}, {2, '1'}}));
  EXPECT_EQ(shownItem(w), QStringLiteral("3"));
  w->Command4->click();
  EXPECT_EQ(shownItem(w), QStringLiteral("4"));
  EXPECT_EQ(shownAnswer(w), QString());

  for (int i = 0; i < 400; ++i) w->Command4->click();
  EXPECT_EQ(shownItem(w), QStringLiteral("399"));
  w->Command6->setFocus();  // 退  出 has the focus: the key still answers
  type('2');
  EXPECT_EQ(shownItem(w), QStringLiteral("399"));
  EXPECT_EQ(shownAnswer(w), QStringLiteral("否"));
  type('1');
  EXPECT_EQ(shownAnswer(w), QStringLiteral("是"));
  EXPECT_EQ(answersOnDisk(), sheetWith({{1, '1'}, {2, '1'}, {399, '1'}}));
  w->Command3->click();
  EXPECT_EQ(shownItem(w), QStringLiteral("398"));
  EXPECT_TRUE(dialogs.messages().isEmpty());
  closeAll();
}

TEST(ItemWindow, ExitClosesTheChainAndANewStartIsBlank) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  QWidget instructions, personal;
  instructions.setObjectName(QStringLiteral("frmmmpi3"));
  personal.setObjectName(QStringLiteral("frmmmpi4"));
  instructions.show();
  personal.show();
  frmmmpi1* w = openWindow();
  ASSERT_NE(w, nullptr);
  w->Command1->click();
  w->Command1->click();
  EXPECT_EQ(answersOnDisk(), sheetWith({{1, '1'}, {2, '1'}}));
  const Scores before = CurrentTest().raw;
  w->Command6->click();
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), nullptr);
  EXPECT_FALSE(instructions.isVisible());
  EXPECT_FALSE(personal.isVisible());
  EXPECT_EQ(CurrentTest().raw, before);                         // no scoring
  EXPECT_EQ(answersOnDisk(), sheetWith({{1, '1'}, {2, '1'}}));  // kept until the next test

  w = openWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(shownItem(w), QStringLiteral("1"));
  EXPECT_EQ(shownAnswer(w), QString());
  EXPECT_EQ(answersOnDisk(), QByteArray(399, '0'));
  // Opening it again while it is open only brings it to the front: the answers stay.
  w->Command2->click();
  openItemWindow();
  EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), w);
  EXPECT_EQ(shownItem(w), QStringLiteral("2"));
  EXPECT_EQ(answersOnDisk(), sheetWith({{1, '2'}}));
  closeAll();
}

TEST(ItemWindow, FinishScoresAndOpensTheReport) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  CurrentTest().clearForNewTest();
  CurrentTest().sex = QStringLiteral("女");
  frmmmpi1* w = openWindow();
  ASSERT_NE(w, nullptr);
  w->Command5->setFocus();
  for (const char c : QByteArray("1121212211")) type(c);
  w->Command3->click();
  w->Command3->click();
  type('2');  // item 9 changed from 1 to 2
  const QByteArray sheet = answersOnDisk();
  EXPECT_EQ(sheet.left(11), "11212122210");

  CurrentTestRecord expected;
  expected.sex = QStringLiteral("女");
  ASSERT_TRUE(referenceScoreTest(expected));
  ASSERT_EQ(expected.unanswered, 389);
  w->Command5->click();
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), nullptr);
  EXPECT_EQ(CurrentTest().raw, expected.raw);
  EXPECT_EQ(CurrentTest().t_us, expected.t_us);
  EXPECT_EQ(CurrentTest().t_cn, expected.t_cn);
  EXPECT_EQ(CurrentTest().unanswered, 389);
  // The report entry ran: the report window, or the notice of an entry not built yet.
  bool report = dialogs.messages().contains(QStringLiteral("此功能尚未完成。"));
  for (QWidget* t : QApplication::topLevelWidgets())
    report = report || (t->isVisible() && QLatin1String(t->metaObject()->className()) == QLatin1String("frmmmpi6"));
  EXPECT_TRUE(report);
  closeAll();

  // Finishing at once: every item unanswered.
  w = openWindow();
  ASSERT_NE(w, nullptr);
  w->Command5->click();
  processEvents();
  EXPECT_EQ(CurrentTest().unanswered, 399);
  EXPECT_EQ(CurrentTest().raw, Scores{});
  closeAll();
}

TEST(ItemWindow, FinishingOverAnUnsavedReportAsksAndKeepsTheTestOnNo) {
  TestDataFolder folder;
  fillScaleNames();  // as the main window does when it loads
  ScriptedDialogs dialogs;
  auto finishAs = [&](const QString& name) {
    CurrentTest().clearForNewTest();
    CurrentTest().name = name;
    CurrentTest().sex = QStringLiteral("男");
    frmmmpi1* w = openWindow();
    if (w) w->Command1->click();
    return w;
  };
  frmmmpi1* w = finishAs(QStringLiteral("甲"));
  ASSERT_NE(w, nullptr);
  w->Command5->click();
  processEvents();
  frmmmpi6* report = WindowRegistry::find<frmmmpi6>();
  ASSERT_NE(report, nullptr);
  ASSERT_TRUE(dialogs.calls.isEmpty());

  w = finishAs(QStringLiteral("乙"));
  ASSERT_NE(w, nullptr);
  dialogs.confirmAnswers = {false};
  w->Command5->click();
  processEvents();
  ASSERT_EQ(dialogs.calls.size(), 1);
  EXPECT_EQ(dialogs.calls[0].text, QStringLiteral("当前报告尚未保存，是否放弃？"));
  // Both are kept: the first report as it was, the second test in its window and for a restart.
  EXPECT_EQ(report->Text1[0]->text(), QStringLiteral("甲"));
  EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), w);
  ASSERT_TRUE(TestSession::unfinished());
  EXPECT_EQ(TestSession::unfinished()->name, QStringLiteral("乙"));

  dialogs.confirmAnswers = {true};
  w->Command5->click();
  processEvents();
  EXPECT_EQ(report->Text1[0]->text(), QStringLiteral("乙"));
  EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), nullptr);
  EXPECT_TRUE(dialogs.messages().isEmpty());  // a finished test is not "kept"
  // It stays for a restart, though, until its report has stored it.
  ASSERT_TRUE(TestSession::unfinished());
  EXPECT_EQ(TestSession::unfinished()->name, QStringLiteral("乙"));
  {
    const char16_t* boxes1[6] = {u"某人", u"30", u"教师", u"汉", u"2024.05.06", u"沈阳"};
    for (int i = 0; i < 6; ++i) report->Text1[i]->setText(QString::fromUtf16(boxes1[i]));
    const char16_t* boxes2[3] = {u"男", u"大学", u"门诊"};
    for (int i = 0; i < 3; ++i) report->Text2[i]->setText(QString::fromUtf16(boxes2[i]));
  }
  report->Command1->click();
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("保存成功！")});
  EXPECT_FALSE(TestSession::unfinished());
  closeAll();
}

TEST(ItemWindow, RefusedScoringKeepsTheWindowAndTheRecord) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  ASSERT_TRUE(setNorms(QStringLiteral("Tfen"), 13, 10, 5, 10, 5));
  CurrentTest().clearForNewTest();
  CurrentTest().sex = QStringLiteral("男");
  CurrentTest().unanswered = 7;
  frmmmpi1* w = openWindow();
  ASSERT_NE(w, nullptr);
  w->Command1->click();
  w->Command5->click();
  processEvents();
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("常模表 Tfen 只有 13 行，应有 14 行，无法计算 T 分。")});
  EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), w);
  EXPECT_EQ(CurrentTest().unanswered, 7);
  EXPECT_EQ(CurrentTest().raw, Scores{});
  EXPECT_EQ(answersOnDisk(), sheetWith({{1, '1'}}));
  closeAll();
}

TEST(ItemWindow, ControlsKeepTheirProportions) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  frmmmpi1* w = openWindow();
  ASSERT_NE(w, nullptr);
  const QSize design = w->size();
  const QRect yes = w->Command1->geometry(), frame = w->Frame1->geometry(), exit = w->Command6->geometry();
  w->resize(design * 2);
  processEvents();
  auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
  EXPECT_TRUE(near(w->Command6->x(), exit.x() * 2) && near(w->Command6->width(), exit.width() * 2));
  EXPECT_TRUE(near(w->Command6->y(), exit.y() * 2) && near(w->Command6->height(), exit.height() * 2));
  EXPECT_TRUE(near(w->Frame1->width(), frame.width() * 2));
  // Controls inside the frame scale by the window's factors too.
  EXPECT_TRUE(near(w->Command1->width(), yes.width() * 2) && near(w->Command1->height(), yes.height() * 2));
  w->resize(design);
  processEvents();
  EXPECT_EQ(w->Command6->geometry(), exit);
  closeAll();
}

TEST(ItemWindow, EnterPressesTheFocusedButton) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  frmmmpi1* w = openWindow();
  ASSERT_NE(w, nullptr);
  w->Command4->setFocus();  // 下一题
  QTest::keyClick(w->Command4, Qt::Key_Return);
  EXPECT_EQ(shownItem(w), QStringLiteral("2"));
  w->Command2->setFocus();  // 否
  QTest::keyClick(w->Command2, Qt::Key_Enter);
  EXPECT_EQ(answersOnDisk(), sheetWith({{2, '2'}}));
  EXPECT_EQ(shownItem(w), QStringLiteral("3"));
  w->Command6->setFocus();  // 退  出
  QTest::keyClick(w->Command6, Qt::Key_Return);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), nullptr);
}

TEST(ItemWindow, ALongItemIsSetSmallerRatherThanCutOff) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  const QString longItem = QStringLiteral("我") + QString(69, QChar(0x5F88)) + QStringLiteral("。");
  {
    QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
    q.prepare(QStringLiteral("UPDATE Achievement SET Question = ? WHERE ID = 1"));
    q.addBindValue(longItem);
    ASSERT_TRUE(q.exec());
  }
  frmmmpi1* w = openWindow();
  ASSERT_NE(w, nullptr);
  auto fits = [](QLabel* l) {
    const QRect room = l->contentsRect();
    const QRect needed = l->fontMetrics().boundingRect(room, int(l->alignment()) | Qt::TextWordWrap, l->text());
    return needed.height() <= room.height() && needed.width() <= room.width();
  };
  ASSERT_EQ(w->Label1[0]->text(), longItem);
  EXPECT_LT(w->Label1[0]->font().pointSizeF(), 12);
  EXPECT_TRUE(fits(w->Label1[0]));
  w->Command4->click();  // a short item keeps the design size
  EXPECT_EQ(w->Label1[0]->font().pointSizeF(), 12);
  EXPECT_TRUE(fits(w->Label1[0]));
  closeAll();
}
