// Entering a paper sheet on real widgets: the subject's data, two blind passes typed with the keys,
// the differences settled, and the report of the settled sheet.
#include "core/scoring/ScoreTest.h"
#include "core/session/CurrentTest.h"
#include "core/session/PaperStore.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/report/frmmmpi6.h"
#include "gui/session/Commands.h"
#include "gui/session/frmmmpi4.h"
#include "gui/session/frmmmpiPaper.h"
#include "gui/shell/Frmmmpimain.h"
#include "support/ScoringFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>

using PaperEntry::Stage;

namespace {
struct PaperWindow : ::testing::Test {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  void TearDown() override {
    for (QWidget* t : QApplication::topLevelWidgets()) t->close();
    processEvents();
  }

  // The subject's data typed as a clerk does, then 确定.
  frmmmpiPaper* start(QAction* from = nullptr) {
    dialogs.confirmAnswers.prepend(true);  // the paper consent form was signed
    if (from)
      from->trigger();
    else
      openPaperEntry();
    if (!dialogs.calls.isEmpty() && dialogs.calls.first().text.contains(QStringLiteral("知情同意书")))
      dialogs.calls.removeFirst();
    frmmmpi4* data = WindowRegistry::find<frmmmpi4>();
    EXPECT_NE(data, nullptr);
    if (!data) return nullptr;
    EXPECT_TRUE(data->windowTitle().contains(QStringLiteral("答卷录入")));
    const QString texts[6] = {QStringLiteral("赵六"), QStringLiteral("41"),   QStringLiteral("教师"),
                              QStringLiteral("汉"),   data->Text1[4]->text(), QStringLiteral("北京市")};
    for (int i = 0; i < 6; ++i) data->Text1[i]->setText(texts[i]);
    data->Combo1[0]->setCurrentIndex(0);
    data->Combo1[1]->setEditText(QStringLiteral("本科"));
    data->Combo1[2]->setEditText(QStringLiteral("住院"));
    QTest::mouseClick(data->Command1[0], Qt::LeftButton);
    processEvents();
    return active();
  }

  static frmmmpiPaper* active() {
    frmmmpiPaper* w = WindowRegistry::find<frmmmpiPaper>();
    if (!w) return nullptr;
    QApplication::setActiveWindow(w);
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    return w;
  }

  // Presses the keys on whatever has the focus, as the keyboard does.
  static void type(const QByteArray& keys) {
    for (char c : keys) {
      QWidget* target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr);
      QTest::keyClick(target, c);
    }
  }
  static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
  static QString cell(frmmmpiPaper* w, int item) { return w->fg1->item((item - 1) / 10, (item - 1) % 10)->text(); }
};

// The sheet on paper: every answer kind, unanswered items included.
QByteArray paperSheet() {
  QByteArray s(PaperEntry::kItems, '1');
  for (int i = 0; i < s.size(); ++i) s[i] = "1212210121"[(i * 7 + i / 10) % 10];
  return s;
}
}  // namespace

TEST_F(PaperWindow, KeysTypeCorrectAndMoveTheVisibleCursor) {
  frmmmpiPaper* w = start();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->stage(), Stage::First);
  EXPECT_EQ(QApplication::focusWidget(), w->fg1);
  EXPECT_EQ(w->fg1->verticalHeaderItem(3)->text(), QStringLiteral("31–40"));
  type("120");
  EXPECT_EQ(cell(w, 1), QStringLiteral("  1 是"));
  EXPECT_EQ(cell(w, 2), QStringLiteral("  2 否"));
  EXPECT_EQ(cell(w, 3), QStringLiteral("  3 〇"));
  EXPECT_EQ(w->Label3->text(), QStringLiteral("光标在第 4 题　已录入 3 / 399 题"));
  press(Qt::Key_Backspace);  // the slip just typed
  EXPECT_EQ(cell(w, 3), QStringLiteral("  3 "));
  press(Qt::Key_Left);
  type("1");  // 否 corrected to 是
  EXPECT_EQ(cell(w, 2), QStringLiteral("  2 是"));
  press(Qt::Key_Down);
  EXPECT_EQ(w->pass().cursor(), 12);
  EXPECT_EQ(w->fg1->currentRow(), 1);
  EXPECT_EQ(w->fg1->currentColumn(), 2);
  press(Qt::Key_Up);
  press(Qt::Key_Right);
  EXPECT_EQ(w->pass().cursor(), 3);
  // A cell clicked is where the next key goes, and the line below says so.
  const QRect item36 = w->fg1->visualItemRect(w->fg1->item(3, 5));
  QTest::mouseClick(w->fg1->viewport(), Qt::LeftButton, {}, item36.center());
  EXPECT_EQ(w->pass().cursor(), 35);
  EXPECT_EQ(w->Label3->text(), QStringLiteral("光标在第 36 题　已录入 2 / 399 题"));
  type("2");
  EXPECT_EQ(cell(w, 36), QStringLiteral(" 36 否"));
  press(Qt::Key_Backspace);
  EXPECT_EQ(w->pass().cursor(), 35);
  w->fg1->setFocus();
  press(Qt::Key_Home);
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  press(Qt::Key_Left);
  press(Qt::Key_Left);
  for (int i = 0; i < 13; ++i) press(Qt::Key_Right);
  EXPECT_EQ(w->pass().cursor(), 31);
  for (int i = 0; i < 28; ++i) press(Qt::Key_Left);
  EXPECT_EQ(w->pass().cursor(), 3);
  type(QByteArray(300, '2'));  // far down the sheet the cursor is still in sight
  const QRect shown = w->fg1->visualItemRect(w->fg1->currentItem());
  EXPECT_TRUE(w->fg1->viewport()->rect().contains(shown)) << shown.y();
  EXPECT_EQ(w->pass().cursor(), 303);
  EXPECT_EQ(w->Label3->text(), QStringLiteral("光标在第 304 题　已录入 302 / 399 题"));

  // 本遍完成 on a pass cut short says where it stops and goes there.
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("第 3 题起"))) << dialogs.messages()[0].toStdString();
  EXPECT_EQ(w->pass().cursor(), 2);
  EXPECT_EQ(w->stage(), Stage::First);
}

TEST_F(PaperWindow, AnEntryLeftOrCutOffIsResumedAtItsCursor) {
  frmmmpiPaper* w = start();
  ASSERT_NE(w, nullptr);
  const qint64 id = w->sheetId();
  type(QByteArray(50, '1'));
  QTest::mouseClick(w->Command2, Qt::LeftButton);  // 退  出 keeps what was typed, at once
  EXPECT_EQ(PaperEntry::Pass(PaperStore::read(id)->first).typed(), 50);
  processEvents();
  ASSERT_EQ(WindowRegistry::find<frmmmpiPaper>(), nullptr);

  dialogs.confirmAnswers = {true, true};
  openPaperEntry();  // the menu offers the entry left before anything new
  w = active();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->sheetId(), id);
  EXPECT_EQ(w->pass().cursor(), 50);
  type(QByteArray(7, '2'));
  // The keys reach the disk while the clerk goes on typing; then the program dies.
  for (int i = 0; i < 200 && PaperEntry::Pass(PaperStore::read(id)->first).typed() < 57; ++i) QTest::qWait(10);
  delete w;
  processEvents();
  Db::closeAll();

  OfferResume(nullptr);  // as at the next start
  ASSERT_EQ(dialogs.calls.size(), 2);
  EXPECT_TRUE(dialogs.calls[1].text.contains(QStringLiteral("赵六"))) << dialogs.calls[1].text.toStdString();
  EXPECT_TRUE(dialogs.calls[1].text.contains(QStringLiteral("第一遍已录入 57 题")));
  w = active();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->sheetId(), id);
  EXPECT_EQ(w->pass().cursor(), 57);
  EXPECT_EQ(cell(w, 57), QStringLiteral(" 57 否"));
  EXPECT_EQ(w->Label3->text(), QStringLiteral("光标在第 58 题　已录入 57 / 399 题"));
}

TEST_F(PaperWindow, TwoSlipsSettledGiveTheReportOfTheTypedAnswers) {
  const QByteArray paper = paperSheet();
  // What the same answers give when typed into the item window's sheet.
  ASSERT_TRUE(setAnswers(paper));
  CurrentTestRecord typed;
  typed.sex = QStringLiteral("男");
  ASSERT_TRUE(Scoring::ScoreTest(typed));

  Frmmmpimain main;  // the main window's 答卷录入, and the scale names the saved record needs
  frmmmpiPaper* w = start(main.mnupaper);
  ASSERT_NE(w, nullptr);
  w->Text1->setText(QStringLiteral("王录"));
  QByteArray first = paper, second = paper;
  first[0] = first[0] == '1' ? '2' : '1';  // a slip at item 1 in the first pass
  second[398] = '0';                       // and one at item 399 in the second
  ASSERT_NE(paper[398], '0');
  type(first);
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  EXPECT_EQ(w->stage(), Stage::Second);
  // The second pass is blind: none of the first shows.
  EXPECT_EQ(cell(w, 1), QStringLiteral("  1 "));
  EXPECT_EQ(w->pass().typed(), 0);
  EXPECT_TRUE(w->Label1->text().contains(QStringLiteral("盲录")));
  w->Text1->setText(QStringLiteral("李核"));
  w->fg1->setFocus();
  type(second);
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  ASSERT_EQ(w->stage(), Stage::Settle);

  // Both differences side by side, settled against the paper with the keys.
  ASSERT_EQ(w->fg2->rowCount(), 2);
  EXPECT_EQ(w->fg2->item(0, 0)->text(), QStringLiteral("1"));
  EXPECT_EQ(w->fg2->item(0, 1)->text(), PaperEntry::cellText(first[0]));
  EXPECT_EQ(w->fg2->item(0, 2)->text(), PaperEntry::cellText(paper[0]));
  EXPECT_EQ(w->fg2->item(1, 0)->text(), QStringLiteral("399"));
  EXPECT_EQ(w->fg2->item(1, 2)->text(), QStringLiteral("〇"));
  EXPECT_EQ(QApplication::focusWidget(), w->fg2);
  type(QByteArray(1, paper[0]));
  QTest::mouseClick(w->Command1, Qt::LeftButton);  // one still open
  EXPECT_TRUE(dialogs.messages().last().contains(QStringLiteral("第 399 题还没有核对")));
  EXPECT_EQ(w->stage(), Stage::Settle);
  w->fg2->setFocus();
  type(QByteArray(1, paper[398]));
  const qint64 id = w->sheetId();
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  processEvents();

  EXPECT_EQ(WindowRegistry::find<frmmmpiPaper>(), nullptr);
  frmmmpi6* report = WindowRegistry::find<frmmmpi6>();
  ASSERT_NE(report, nullptr);
  const CurrentTestRecord& entered = CurrentTest();
  EXPECT_EQ(entered.name, QStringLiteral("赵六"));
  EXPECT_EQ(entered.raw, typed.raw);
  EXPECT_EQ(entered.t_us, typed.t_us);
  EXPECT_EQ(entered.t_cn, typed.t_cn);
  EXPECT_EQ(entered.unanswered, typed.unanswered);
  EXPECT_GT(typed.unanswered, 0);
  // The entry window left the item window's answer sheet alone.
  EXPECT_EQ(answersOnDisk(), paper);

  const auto kept = PaperStore::read(id);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->settled, paper);
  EXPECT_EQ(kept->first, first);
  EXPECT_EQ(kept->second, second);
  EXPECT_EQ(kept->firstBy, QStringLiteral("王录"));
  EXPECT_EQ(kept->secondBy, QStringLiteral("李核"));
  EXPECT_EQ(kept->differences.size(), 2);

  // The record and its link to the sheet are stored together or not at all.
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM \"user\"")) && q.next());
  const int before = q.value(0).toInt();
  ASSERT_TRUE(
      q.exec(QStringLiteral("CREATE TRIGGER \"refuse\" BEFORE UPDATE OF \"record\" ON \"mmpi_paper\" BEGIN SELECT "
                            "RAISE(ABORT, 'full'); END")));
  QTest::mouseClick(report->Command1, Qt::LeftButton);
  EXPECT_TRUE(dialogs.messages().last().contains(QStringLiteral("失败"))) << dialogs.messages().last().toStdString();
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM \"user\"")) && q.next());
  EXPECT_EQ(q.value(0).toInt(), before);
  ASSERT_TRUE(q.exec(QStringLiteral("DROP TRIGGER \"refuse\"")));

  // Saving the report keeps the sheet with the new record.
  QTest::mouseClick(report->Command1, Qt::LeftButton);
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT max(\"ID\") FROM \"user\"")) && q.next());
  const QList<PaperStore::Sheet> withRecord = PaperStore::forRecord(q.value(0).toLongLong());
  ASSERT_EQ(withRecord.size(), 1) << dialogs.messages().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(withRecord[0].id, id);
}
