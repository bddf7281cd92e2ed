// The subject's copy, erasure and correction on a server that goes away between the window's
// opening and its command (TestServer's tools run a cluster of this test's own): the message names
// the server, nothing is claimed done, and once the server is back the record, its trail and the
// copy's folder are as before.
#include "core/audit/Audit.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/records/frmmmpi8.h"
#include "gui/records/frmmmpiCorrect.h"
#include "gui/records/frmmmpiSubject.h"
#include "support/RecordListFixture.h"
#include "support/SubjectFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The record's particulars and the number of trail rows, as read back once the server is back.
QString stored(qint64 id) {
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  q.prepare(QStringLiteral("SELECT \"姓名\", \"职业\", \"地址\" FROM \"user\" WHERE \"ID\" = ?"));
  q.addBindValue(id);
  if (!q.exec()) return QStringLiteral("unreadable");
  QString s = q.next() ? q.value(0).toString() + q.value(1).toString() + q.value(2).toString() : QStringLiteral("gone");
  QList<Audit::Entry> rows;
  Audit::read({}, &rows, nullptr);
  int ours = 0;
  for (const Audit::Entry& e : rows)
    if (e.actionKey == Audit::actionKey(Audit::Action::Delete) ||
        e.actionKey == Audit::actionKey(Audit::Action::Correct) ||
        e.actionKey == Audit::actionKey(Audit::Action::Export))
      ++ours;
  return s + QStringLiteral(" trail rows %1").arg(ours);
}
}  // namespace

TEST(SubjectServerLoss, EachCommandNamesTheServerAndStoresNothing) {
  PrivateCluster cluster;
  {
    TestStore store(cluster);
    ScriptedDialogs dialogs;
    const qint64 id = storeSubject(QStringLiteral("林冲"), QStringLiteral("男"), QStringLiteral("38"),
                                   QStringLiteral("2024.05.01"), QStringLiteral("东京"));
    QTemporaryDir out;
    enum class Command { Copy, Erase, Correct };
    for (Command c : {Command::Copy, Command::Erase, Command::Correct}) {
      SCOPED_TRACE(int(c));
      const QString before = stored(id);
      frmmmpi8* list = recordListOn(id);
      ASSERT_TRUE(list);
      (c == Command::Copy    ? list->ActionSubjectCopy
       : c == Command::Erase ? list->ActionSubjectErase
                             : list->ActionCorrect)
          ->trigger();
      processEvents();
      QPushButton* button = nullptr;
      if (c == Command::Correct) {
        auto* w = WindowRegistry::find<frmmmpiCorrect>();
        ASSERT_TRUE(w);
        w->Text1[4]->setText(QStringLiteral("教头"));
        w->Text2->setText(QStringLiteral("受试者要求"));
        button = w->Command1;
      } else {
        auto* w = WindowRegistry::find<frmmmpiSubject>();
        ASSERT_TRUE(w);
        button = w->Command1;
      }
      ASSERT_TRUE(cluster.stop());
      dialogs.clear();
      dialogs.fileAnswers = {out.path()};
      dialogs.confirmAnswers = {true, true};
      QTest::mouseClick(button, Qt::LeftButton);
      processEvents();
      ASSERT_FALSE(dialogs.messages().isEmpty());
      const QString said = dialogs.messages().last();
      EXPECT_TRUE(said.contains(QStringLiteral("数据库服务器 mmpi@"))) << said.toStdString();
      const char* notDone[] = {"没有制作副本：", "档案没有删除：", "资料没有更正："};
      EXPECT_TRUE(said.startsWith(QString::fromUtf8(notDone[int(c)]))) << said.toStdString();
      for (const char* claim : {"已把", "已删除（", "已更正"})
        EXPECT_FALSE(said.contains(QString::fromUtf8(claim))) << said.toStdString();
      ASSERT_TRUE(cluster.start());
      EXPECT_EQ(stored(id), before);
      EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{});
      for (QWidget* t : QApplication::topLevelWidgets()) t->close();
      processEvents();
    }
  }
  Db::closeAll();
}
