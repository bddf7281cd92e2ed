// The administrator's editor of the consent notice on real widgets, on both stores (TestServer): a
// changed text is a new version kept in the store every seat reads, with a trail row naming the
// version and never the text; an unchanged or empty text makes none; a refused trail row keeps the old
// notice; 恢复默认, Ctrl+S and Esc work as the buttons do.
#include "core/audit/Audit.h"
#include "core/base/Settings.h"
#include "core/session/Consent.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "gui/session/Commands.h"
#include "gui/session/frmmmpiNotice.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

namespace {
QList<Audit::Entry> noticeRows() {
  Audit::Filter f;
  f.action = Audit::Action::ConsentNotice;
  QList<Audit::Entry> rows;
  QString error;
  EXPECT_TRUE(Audit::read(f, &rows, &error)) << error.toStdString();
  return rows;
}

frmmmpiNotice* openEditor() {
  openNoticeEditor();
  processEvents();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* n = qobject_cast<frmmmpiNotice*>(w); n && n->isVisible()) return n;
  return nullptr;
}

class NoticeWindow : public ::testing::TestWithParam<StoreKind> {};
}  // namespace

TEST_P(NoticeWindow, ASavedChangeIsTheNextVersionForEverySeatAndOnTheTrail) {
  TestStore store(GetParam());
  ScriptedDialogs dialogs;
  frmmmpiNotice* w = openEditor();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Text1->toPlainText(), Consent::defaultNotice());
  EXPECT_TRUE(w->Label1->text().contains(QStringLiteral("第 1 版")));
  EXPECT_TRUE(w->Text1->hasFocus());

  // Empty, or only spaces: refused with the reason, nothing kept.
  for (const QString& empty : {QString(), QStringLiteral(" \n\t ")}) {
    w->Text1->setPlainText(empty);
    dialogs.clear();
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("告知书不能为空")));
  }
  EXPECT_EQ(Consent::noticeVersion(), 1);
  EXPECT_TRUE(noticeRows().isEmpty());

  // A new text by Ctrl+S: version 2, in the store (not this user's settings file), one trail row.
  const QString ours = QStringLiteral("本中心的告知书：资料只用于本次测评。");
  w->Text1->setPlainText(ours);
  dialogs.clear();
  QTest::keyClick(w->Text1, Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("第 2 版")));
  EXPECT_TRUE(w->Label1->text().contains(QStringLiteral("第 2 版")));
  Db::closeAll();  // another seat: a connection of its own
  EXPECT_EQ(Consent::notice().text, ours);
  EXPECT_EQ(Consent::notice().version, 2);
  EXPECT_TRUE(Settings::text(Settings::Key::ConsentNotice).isEmpty());
  QList<Audit::Entry> rows = noticeRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(rows[0].detail.contains(QStringLiteral("第 2 版")));
  EXPECT_FALSE(rows[0].detail.contains(ours));

  // Saved again unchanged: no new version, no row.
  dialogs.clear();
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  EXPECT_TRUE(dialogs.messages().value(0).contains(QStringLiteral("没有改动")));
  EXPECT_EQ(Consent::noticeVersion(), 2);
  EXPECT_EQ(noticeRows().size(), 1);

  // A trail that refuses the row: the notice stays as it was, and the message says it was not saved.
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  ASSERT_TRUE(
      q.exec(GetParam() == StoreKind::Files
                 ? QStringLiteral("CREATE TRIGGER \"refuse\" BEFORE INSERT ON \"mmpi_audit\" "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                 : QStringLiteral("ALTER TABLE \"mmpi_audit\" ADD CONSTRAINT \"refuse\" CHECK (false) NOT VALID")));
  w->Text1->setPlainText(QStringLiteral("第三稿"));
  dialogs.clear();
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  EXPECT_TRUE(dialogs.messages().value(0).contains(QStringLiteral("告知书没有保存")));
  EXPECT_EQ(Consent::notice().text, ours);
  EXPECT_EQ(Consent::noticeVersion(), 2);
  ASSERT_TRUE(q.exec(GetParam() == StoreKind::Files
                         ? QStringLiteral("DROP TRIGGER \"refuse\"")
                         : QStringLiteral("ALTER TABLE \"mmpi_audit\" DROP CONSTRAINT \"refuse\"")));

  // 恢复默认 offers the default; Esc with the change unsaved asks first, and 否 keeps the window.
  QTest::mouseClick(w->Command2, Qt::LeftButton);
  EXPECT_EQ(w->Text1->toPlainText(), Consent::defaultNotice());
  EXPECT_EQ(Consent::notice().text, ours) << "offered, not saved";
  dialogs.clear();
  dialogs.confirmAnswers = {false};
  QTest::keyClick(w, Qt::Key_Escape);
  processEvents();
  EXPECT_EQ(dialogs.calls.size(), 1);
  EXPECT_TRUE(w->isVisible());
  dialogs.confirmAnswers = {true};
  QTest::keyClick(w, Qt::Key_Escape);
  processEvents();
  int open = 0;
  for (QWidget* t : QApplication::topLevelWidgets()) open += qobject_cast<frmmmpiNotice*>(t) && t->isVisible();
  EXPECT_EQ(open, 0);
}

INSTANTIATE_TEST_SUITE_P(BothStores, NoticeWindow, ::testing::Values(StoreKind::Files, StoreKind::Server),
                         storeKindName);
