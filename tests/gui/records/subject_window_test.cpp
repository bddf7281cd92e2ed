// The subject's records from the record list, on real widgets: the person's records ticked and a
// namesake's not, the copy written to the folder chosen.
#include "core/accounts/Operator.h"
#include "core/records/RecordListModel.h"
#include "core/records/RecordQuery.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/records/Commands.h"
#include "gui/records/frmmmpi8.h"
#include "gui/records/frmmmpiCorrect.h"
#include "gui/records/frmmmpiSubject.h"
#include "support/RecordListFixture.h"
#include "support/SubjectFixture.h"
#include "support/TestSupport.h"
#include "support/WindowDriving.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <optional>

namespace {
class SubjectWindow : public ::testing::Test {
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

TEST_F(SubjectWindow, TheCopyHoldsTheTickedRecordsOfThePerson) {
  const qint64 a = storeSubject(QStringLiteral("赵敏"), QStringLiteral("女"), QStringLiteral("15"),
                                QStringLiteral("2024.05.01"), QStringLiteral("杭州市"));
  const qint64 namesake = storeSubject(QStringLiteral("赵敏"), QStringLiteral("女"), QStringLiteral("44"),
                                       QStringLiteral("2024.06.01"), QStringLiteral("成都市"));
  const qint64 b = storeSubject(QStringLiteral("赵敏"), QStringLiteral("女"), QStringLiteral("16"),
                                QStringLiteral("2025.05.01"), QStringLiteral("杭州市"));
  frmmmpi8* list = listOn(b);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->DBGrid1->actions().contains(list->ActionSubjectCopy));
  list->ActionSubjectCopy->trigger();
  processEvents();
  auto* w = WindowRegistry::find<frmmmpiSubject>();
  ASSERT_TRUE(w);
  ASSERT_EQ(w->List1->count(), 3);
  EXPECT_EQ(w->chosen(), (QList<qint64>{a, b})) << "the namesake elsewhere is not ticked";

  QTemporaryDir out;
  dialogs.fileAnswers = {out.path()};
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  processEvents();
  ASSERT_FALSE(dialogs.messages().isEmpty());
  EXPECT_TRUE(dialogs.messages().last().contains(QStringLiteral("已把 2 条记录")))
      << dialogs.messages().last().toStdString();
  QFile f(QDir(out.path()).filePath(SubjectCopy::jsonName()));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonArray records = QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("记录")).toArray();
  ASSERT_EQ(records.size(), 2);
  for (const QJsonValue& r : records) EXPECT_NE(r.toObject().value(QStringLiteral("编号")).toInteger(), namesake);
  EXPECT_TRUE(QFile::exists(QDir(out.path()).filePath(SubjectCopy::pdfName())));
}

TEST_F(SubjectWindow, ErasingAsksTwiceNamingTheRecords) {
  const qint64 a = storeSubject(QStringLiteral("孙丽"), QStringLiteral("女"), QStringLiteral("15"),
                                QStringLiteral("2024.05.01"), QStringLiteral("杭州市"));
  const qint64 namesake = storeSubject(QStringLiteral("孙丽"), QStringLiteral("女"), QStringLiteral("44"),
                                       QStringLiteral("2024.06.01"), QStringLiteral("成都市"));
  frmmmpi8* list = listOn(a);
  ASSERT_TRUE(list);
  ASSERT_TRUE(list->ActionSubjectErase->isEnabled());
  list->ActionSubjectErase->trigger();
  processEvents();
  auto* w = WindowRegistry::find<frmmmpiSubject>();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Command1->text(), QStringLiteral("删除受试者…"));
  EXPECT_EQ(w->chosen(), QList<qint64>{a});

  const auto stored = [] {
    QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM \"user\"")) && q.next());
    return q.value(0).toInt();
  };
  dialogs.confirmAnswers = {true, false};  // the second question thought better of
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  EXPECT_EQ(stored(), 2);
  ASSERT_EQ(dialogs.calls.size(), 2);
  EXPECT_TRUE(dialogs.calls[0].text.contains(QStringLiteral("记录 %1").arg(a))) << dialogs.calls[0].text.toStdString();
  EXPECT_FALSE(dialogs.calls[0].text.contains(QStringLiteral("记录 %1").arg(namesake)));

  dialogs.calls.clear();
  dialogs.confirmAnswers = {true, true};
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(stored(), 1);
  ASSERT_FALSE(dialogs.messages().isEmpty());
  EXPECT_TRUE(dialogs.messages().last().contains(QStringLiteral("已删除（应受试者要求）")));
  // The list no longer shows the erased record.
  ASSERT_EQ(list->model()->rowCount(), 1);
  EXPECT_EQ(list->model()->record(0).value(0).toLongLong(), namesake);
  EXPECT_EQ(list->DBGrid1->currentIndex().row(), 0);
}

TEST_F(SubjectWindow, CorrectingFromTheListWantsAReasonAndTheWindowsRules) {
  const qint64 id = storeSubject(QStringLiteral("周瑜"), QStringLiteral("男"), QStringLiteral("30"),
                                 QStringLiteral("2024.05.01"), QStringLiteral("南京市"));
  frmmmpi8* list = listOn(id);
  ASSERT_TRUE(list);
  ASSERT_TRUE(list->ActionCorrect->isEnabled());
  list->ActionCorrect->trigger();
  processEvents();
  auto* w = WindowRegistry::find<frmmmpiCorrect>();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Text1[0]->text(), QStringLiteral("周瑜"));
  EXPECT_TRUE(w->History->isHidden());
  EXPECT_TRUE(w->HistoryCaption->text().contains(QStringLiteral("没有更正过")));
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  w->Text1[8]->setFocus();
  w->Text1[8]->setText(QStringLiteral("南京市鼓楼区"));
  QTest::keyClick(w->Text1[8], Qt::Key_Return);  // no reason yet
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("原因")));
  EXPECT_EQ(QApplication::focusWidget(), w->Text2) << "the reason is typed next, not into the address";
  EXPECT_EQ(WindowRegistry::find<frmmmpiCorrect>(), w);
  w->Text2->setText(QStringLiteral("受试者要求"));
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  processEvents();
  EXPECT_TRUE(dialogs.messages().last().contains(QStringLiteral("南京市鼓楼区")))
      << dialogs.messages().last().toStdString();
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"地址\" FROM \"user\"")) && q.next());
  EXPECT_EQ(q.value(0).toString(), QStringLiteral("南京市鼓楼区"));
  // The list shows the corrected particulars.
  EXPECT_EQ(list->model()->record(0).value(QStringLiteral("地址")).toString(), QStringLiteral("南京市鼓楼区"));

  // Opened again, the window lists the correction: when, who, why, and what below it.
  list->ActionCorrect->trigger();
  processEvents();
  auto* again = WindowRegistry::find<frmmmpiCorrect>();
  ASSERT_TRUE(again);
  ASSERT_FALSE(again->History->isHidden());
  ASSERT_EQ(again->History->topLevelItemCount(), 1);
  const QTreeWidgetItem* earlier = again->History->topLevelItem(0);
  EXPECT_FALSE(earlier->text(0).isEmpty());
  EXPECT_FALSE(earlier->text(1).isEmpty());
  EXPECT_EQ(earlier->text(2), QStringLiteral("受试者要求"));
  ASSERT_EQ(earlier->childCount(), 1);
  EXPECT_EQ(earlier->child(0)->text(0).trimmed(), QStringLiteral("地址：“南京市” → “南京市鼓楼区”"));
}

// Each role on the three windows, opened from the record list, and again with the seat changing
// hands while the window is open: a role without the right is refused with the usual message, no
// name is shown, and nothing is written, changed or erased.
TEST_F(SubjectWindow, EachWindowAndItsCommandWantTheirRightByRole) {
  using Accounts::Right;
  using Accounts::Role;
  const qint64 id = storeSubject(QStringLiteral("吴用"), QStringLiteral("男"), QStringLiteral("35"),
                                 QStringLiteral("2024.05.01"), QStringLiteral("济州"));
  QTemporaryDir out;
  enum class Window { Copy, Erase, Correct };
  const auto action = [](frmmmpi8* list, Window w) {
    return w == Window::Copy    ? list->ActionSubjectCopy
           : w == Window::Erase ? list->ActionSubjectErase
                                : list->ActionCorrect;
  };
  const auto open = [](Window w) -> QDialog* {
    if (w == Window::Correct) return WindowRegistry::find<frmmmpiCorrect>();
    return WindowRegistry::find<frmmmpiSubject>();
  };
  // What the window's command leaves behind when it is done.
  const auto done = [&] {
    QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT count(*), max(\"职业\") FROM \"user\"")) && q.next());
    return QStringLiteral("%1 %2 %3")
        .arg(q.value(0).toInt())
        .arg(q.value(1).toString())
        .arg(QDir(out.path()).entryList(QDir::Files).join(QLatin1Char(',')));
  };
  struct Case {
    Window window;
    Role role;
    std::optional<Right> opening, command;  // the refusals, if any
  } cases[] = {
      {Window::Copy, Role::Clerk, Right::SeeRecords, Right::ExportRecords},
      {Window::Copy, Role::Counsellor, {}, {}},
      {Window::Erase, Role::Clerk, Right::SeeRecords, Right::DeleteRecords},
      {Window::Erase, Role::Counsellor, Right::DeleteRecords, Right::DeleteRecords},
      {Window::Correct, Role::Clerk, Right::SeeRecords, Right::CorrectRecords},
      {Window::Correct, Role::Counsellor, {}, {}},
      {Window::Correct, Role::Administrator, {}, {}},
      {Window::Copy, Role::Administrator, {}, {}},
      {Window::Erase, Role::Administrator, {}, {}},  // last: it erases the record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("window %1, role %2").arg(int(c.window)).arg(int(c.role)).toStdString());
    frmmmpi8* list = listOn(id);
    ASSERT_TRUE(list);
    {
      SignedIn who(c.role);
      dialogs.clear();
      action(list, c.window)->trigger();
      processEvents();
      if (c.opening) {
        EXPECT_EQ(open(c.window), nullptr);
        EXPECT_EQ(dialogs.messages(), QStringList{Accounts::refusal(c.role, *c.opening)});
      } else {
        EXPECT_NE(open(c.window), nullptr);
        EXPECT_EQ(dialogs.messages(), QStringList{});
      }
    }
    if (!c.opening) open(c.window)->close();
    processEvents();
    // Opened by an operator who may, then used by this one.
    action(list, c.window)->trigger();
    processEvents();
    QDialog* w = open(c.window);
    ASSERT_TRUE(w);
    const QString before = done();
    SignedIn who(c.role);
    dialogs.clear();
    dialogs.fileAnswers = {out.path()};
    dialogs.confirmAnswers = {true, true};
    QPushButton* command;
    if (auto* correct = qobject_cast<frmmmpiCorrect*>(w)) {
      correct->Text1[4]->setText(QStringLiteral("军师%1").arg(int(c.role)));
      correct->Text2->setText(QStringLiteral("受试者要求"));
      command = correct->Command1;
    } else {
      command = qobject_cast<frmmmpiSubject*>(w)->Command1;
    }
    QTest::mouseClick(command, Qt::LeftButton);
    processEvents();
    if (c.command) {
      EXPECT_EQ(dialogs.messages(), QStringList{Accounts::refusal(c.role, *c.command)});
      EXPECT_EQ(done(), before);
    } else {
      EXPECT_NE(done(), before) << dialogs.messages().join(QLatin1Char('\n')).toStdString();
    }
    for (const QString& f : QDir(out.path()).entryList(QDir::Files)) QFile::remove(QDir(out.path()).filePath(f));
    for (QWidget* t : QApplication::topLevelWidgets()) t->close();
    processEvents();
  }
}

// The namesake chosen with the keyboard only: the list has the focus, the arrows move, the space bar
// ticks, Tab reaches the command and the space bar presses it; Esc closes the window.
TEST_F(SubjectWindow, TheNamesakeIsChosenWithTheKeyboardOnly) {
  const qint64 a = storeSubject(QStringLiteral("宋江"), QStringLiteral("男"), QStringLiteral("40"),
                                QStringLiteral("2024.05.01"), QStringLiteral("郓城"));
  const qint64 moved = storeSubject(QStringLiteral("宋江"), QStringLiteral("男"), QStringLiteral("41"),
                                    QStringLiteral("2025.05.01"), QStringLiteral("梁山"));
  frmmmpi8* list = listOn(a);
  ASSERT_TRUE(list);
  list->ActionSubjectCopy->trigger();
  processEvents();
  auto* w = WindowRegistry::find<frmmmpiSubject>();
  ASSERT_TRUE(w);
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  const auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
  ASSERT_EQ(QApplication::focusWidget(), w->List1);
  ASSERT_EQ(w->chosen(), QList<qint64>{a});
  key(Qt::Key_Down);
  key(Qt::Key_Space);
  EXPECT_EQ(w->chosen(), (QList<qint64>{a, moved})) << "the same person, moved house";
  key(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), w->Command1);
  QTemporaryDir out;
  dialogs.fileAnswers = {out.path()};
  key(Qt::Key_Space);
  processEvents();
  ASSERT_FALSE(dialogs.messages().isEmpty());
  EXPECT_TRUE(dialogs.messages().last().contains(QStringLiteral("已把 2 条记录")))
      << dialogs.messages().last().toStdString();

  list->ActionSubjectCopy->trigger();
  processEvents();
  w = WindowRegistry::find<frmmmpiSubject>();
  ASSERT_TRUE(w);
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  key(Qt::Key_Escape);
  processEvents();
  EXPECT_FALSE(WindowRegistry::find<frmmmpiSubject>());
}

// The tool corrects the record while the window has it open: pressing 更正 in the window then writes
// nothing (its texts, as loaded, would undo the tool's change unseen), says what changed meanwhile,
// and keeps the window open; the record keeps the tool's change.
TEST_F(SubjectWindow, ACorrectionMadeElsewhereMeanwhileIsNotUndone) {
  const qint64 id = storeSubject(QStringLiteral("卢俊义"), QStringLiteral("男"), QStringLiteral("45"),
                                 QStringLiteral("2024.05.01"), QStringLiteral("大名府"));
  frmmmpi8* list = listOn(id);
  ASSERT_TRUE(list);
  list->ActionCorrect->trigger();
  processEvents();
  auto* w = WindowRegistry::find<frmmmpiCorrect>();
  ASSERT_TRUE(w);
  const ToolRun tool = runTool({QStringLiteral("correct"), QStringLiteral("--id"), QString::number(id),
                                QStringLiteral("--set"), QStringLiteral("职业=员外"), QStringLiteral("--reason"),
                                QStringLiteral("登记错误"), QStringLiteral("--data-dir"), folder.path()});
  ASSERT_EQ(tool.exitCode, 0) << tool.err.toStdString();
  w->Text1[8]->setText(QStringLiteral("北京大名府"));
  w->Text2->setText(QStringLiteral("受试者要求"));
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  processEvents();
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("已在别处更改"))) << dialogs.messages()[0].toStdString();
  EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("员外"))) << dialogs.messages()[0].toStdString();
  EXPECT_EQ(WindowRegistry::find<frmmmpiCorrect>(), w);
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"职业\", \"地址\" FROM \"user\"")) && q.next());
  EXPECT_EQ(q.value(0).toString(), QStringLiteral("员外"));
  EXPECT_EQ(q.value(1).toString(), QStringLiteral("大名府"));
}

// A copy into a folder that holds an earlier one (the files have the same names for everyone): the
// earlier copy is replaced only when the operator agrees.
TEST_F(SubjectWindow, AnEarlierCopyInTheFolderIsReplacedOnlyWhenAgreed) {
  const qint64 id = storeSubject(QStringLiteral("花荣"), QStringLiteral("男"), QStringLiteral("28"),
                                 QStringLiteral("2024.05.01"), QStringLiteral("清风寨"));
  QTemporaryDir out;
  const QString earlier = QDir(out.path()).filePath(SubjectCopy::pdfName());
  QFile f(earlier);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("another person's copy") > 0);
  f.close();
  frmmmpi8* list = listOn(id);
  ASSERT_TRUE(list);
  for (bool agree : {false, true}) {
    SCOPED_TRACE(agree);
    list->ActionSubjectCopy->trigger();
    processEvents();
    auto* w = WindowRegistry::find<frmmmpiSubject>();
    ASSERT_TRUE(w);
    dialogs.clear();
    dialogs.fileAnswers = {out.path()};
    dialogs.confirmAnswers = {agree};
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    processEvents();
    QStringList asked;
    for (const auto& c : dialogs.calls)
      if (c.kind == QLatin1String("confirm")) asked << c.text;
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("已有一份受试者资料副本"))) << asked[0].toStdString();
    EXPECT_EQ(dialogs.messages().size(), agree ? 1 : 0);
    QFile now(earlier);
    ASSERT_TRUE(now.open(QIODevice::ReadOnly));
    EXPECT_EQ(now.readAll().startsWith("%PDF"), agree);
    EXPECT_EQ(QFile::exists(QDir(out.path()).filePath(SubjectCopy::jsonName())), agree);
    for (QWidget* t : QApplication::topLevelWidgets())
      if (t != list) t->close();
    processEvents();
  }
}

// The tool erases the record while the window lists it: the window's erasure then says the record is
// no more, and the list stops showing it.
TEST_F(SubjectWindow, ARecordErasedElsewhereMeanwhileLeavesTheList) {
  const qint64 id = storeSubject(QStringLiteral("杨志"), QStringLiteral("男"), QStringLiteral("30"),
                                 QStringLiteral("2024.05.01"), QStringLiteral("东京"));
  const qint64 other = storeSubject(QStringLiteral("索超"), QStringLiteral("男"), QStringLiteral("31"),
                                    QStringLiteral("2024.05.01"), QStringLiteral("大名府"));
  frmmmpi8* list = listOn(id);
  ASSERT_TRUE(list);
  list->ActionSubjectErase->trigger();
  processEvents();
  auto* w = WindowRegistry::find<frmmmpiSubject>();
  ASSERT_TRUE(w);
  const ToolRun tool = runTool({QStringLiteral("erase"), QStringLiteral("--id"), QString::number(id),
                                QStringLiteral("--data-dir"), folder.path()});
  ASSERT_EQ(tool.exitCode, 0) << tool.err.toStdString();
  dialogs.confirmAnswers = {true, true};
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  processEvents();
  ASSERT_FALSE(dialogs.messages().isEmpty());
  EXPECT_TRUE(dialogs.messages().last().contains(QStringLiteral("记录 %1 不存在").arg(id)))
      << dialogs.messages().last().toStdString();
  ASSERT_EQ(list->model()->rowCount(), 1);
  EXPECT_EQ(list->model()->record(0).value(0).toLongLong(), other);
}
