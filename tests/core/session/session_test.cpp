// The test in progress survives the program: begun, found again, ended.
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/TestSupport.h"
#include "core/session/TestSession.h"

#include <gtest/gtest.h>
#include <QSqlQuery>

TEST(TestSession, UnfinishedTestIsFoundUntilEnded) {
  TestDataFolder folder;
  EXPECT_FALSE(TestSession::unfinished());
  CurrentTestRecord t;
  t.name = QStringLiteral("陈一");
  t.sex = QStringLiteral("女");
  t.address = QStringLiteral("上海市");
  ASSERT_TRUE(TestSession::begin(t));
  Db::closeAll();  // as after a crash: a new connection reads what is on disk
  const auto found = TestSession::unfinished();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, QStringLiteral("陈一"));
  EXPECT_EQ(found->sex, QStringLiteral("女"));
  EXPECT_EQ(found->address, QStringLiteral("上海市"));
  TestSession::end();
  EXPECT_FALSE(TestSession::unfinished());
}

TEST(TestSession, FirstUnansweredItem) {
  TestDataFolder folder;
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  EXPECT_EQ(TestSession::firstUnanswered(), 1);
  q.exec(QStringLiteral("UPDATE Achievement SET keys = '是' WHERE ID <= 120"));
  EXPECT_EQ(TestSession::firstUnanswered(), 121);
  q.exec(QStringLiteral("UPDATE Achievement SET keys = '否'"));
  EXPECT_EQ(TestSession::firstUnanswered(), 399);
}

TEST(TestSession, AStoreThatRefusesTheSubjectGivesAChineseReason) {
  TestDataFolder folder;
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE mmpi_session (name TEXT)")));
  CurrentTestRecord t;
  t.name = QStringLiteral("陈一");
  QString error;
  EXPECT_FALSE(TestSession::begin(t, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("无法记录本次测试的受试者资料："))) << error.toStdString();
}
