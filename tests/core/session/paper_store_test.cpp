// The passes of a paper sheet survive the program, move through their stages and keep who typed them.
#include "core/session/PaperStore.h"
#include "core/store/Cursor.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QSqlQuery>

using PaperEntry::Pass;
using PaperEntry::Stage;

namespace {
PersonalTexts subject() {
  PersonalTexts t;
  t.name = QStringLiteral("周八");
  t.sex = QStringLiteral("女");
  t.age = QStringLiteral("34");
  t.test_date = QStringLiteral("2026.12.20");
  return t;
}

Pass typed(const QByteArray& cells) {
  Pass p;
  for (char c : cells) p.type(c);
  return p;
}

QByteArray sheet(char fill, std::initializer_list<std::pair<int, char>> changes = {}) {
  QByteArray s(PaperEntry::kItems, fill);
  for (auto [item, c] : changes) s[item - 1] = c;
  return s;
}
}  // namespace

// On the files and on the server (TestServer): the sheets number themselves on either.
class PaperStoreOn : public ::testing::TestWithParam<StoreKind> {};

TEST_P(PaperStoreOn, APassCutOffIsResumedWhereItStopped) {
  TestStore store(GetParam());
  EXPECT_FALSE(PaperStore::unfinished());
  const qint64 id = PaperStore::begin(subject(), QStringLiteral("王录"));
  ASSERT_GT(id, 0);
  const Pass half = typed(QByteArray(150, '2'));
  ASSERT_TRUE(PaperStore::savePass(id, half));
  Db::closeAll();  // as after a crash: a new connection reads what is on disk
  const auto found = PaperStore::unfinished();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, id);
  EXPECT_EQ(found->subject.name, QStringLiteral("周八"));
  EXPECT_EQ(found->subject.test_date, QStringLiteral("2026.12.20"));
  EXPECT_EQ(found->stage, Stage::First);
  EXPECT_EQ(found->cursor, 150);
  EXPECT_EQ(Pass(found->first, found->cursor).typed(), 150);

  // Closing a pass cut short is refused with where it stops, and nothing moves on.
  QString error;
  EXPECT_FALSE(PaperStore::closePass(id, half, QStringLiteral("王录"), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("第 151 题起"))) << error.toStdString();
  EXPECT_EQ(PaperStore::read(id)->stage, Stage::First);

  PaperStore::drop(id);
  EXPECT_FALSE(PaperStore::unfinished());
  EXPECT_EQ(PaperStore::read(id)->first.left(150), QByteArray(150, '2'));  // what was typed is kept
}

TEST_P(PaperStoreOn, TwoPassesThatDifferAreSettledAndKeptWithWhoAndWhen) {
  TestStore store(GetParam());
  const qint64 id = PaperStore::begin(subject(), QStringLiteral("王录"));
  ASSERT_GT(id, 0);
  const QByteArray first = sheet('1', {{1, '2'}, {50, '0'}});
  const QByteArray second = sheet('1', {{50, '0'}, {399, '2'}});
  EXPECT_EQ(PaperStore::closePass(id, typed(first), QStringLiteral("王录")), Stage::Second);
  const auto afterFirst = PaperStore::read(id);
  EXPECT_EQ(afterFirst->first, first);
  EXPECT_EQ(afterFirst->cursor, 0);  // the second pass starts at item 1
  EXPECT_EQ(afterFirst->second, sheet(PaperEntry::kBlank));
  EXPECT_EQ(PaperStore::closePass(id, typed(second), QStringLiteral("李核")), Stage::Settle);
  EXPECT_TRUE(PaperStore::unfinished());  // settling is part of the entry

  QList<PaperEntry::Difference> d = PaperEntry::compare(first, second);
  ASSERT_EQ(d.size(), 2);
  QString error;
  EXPECT_FALSE(PaperStore::settle(id, d, QStringLiteral("李核"), &error));  // not settled yet
  EXPECT_EQ(PaperStore::read(id)->stage, Stage::Settle);
  d[0].settled = '2';
  d[1].settled = '1';
  EXPECT_FALSE(PaperStore::settle(id, d.mid(0, 1), QStringLiteral("李核"), &error));  // one left out
  ASSERT_TRUE(PaperStore::settle(id, d, QStringLiteral("李核"), &error)) << error.toStdString();

  Db::closeAll();
  const auto done = PaperStore::read(id);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->stage, Stage::Done);
  EXPECT_EQ(done->first, first);
  EXPECT_EQ(done->second, second);
  EXPECT_EQ(done->settled, sheet('1', {{1, '2'}, {50, '0'}}));
  EXPECT_EQ(done->firstBy, QStringLiteral("王录"));
  EXPECT_EQ(done->secondBy, QStringLiteral("李核"));
  EXPECT_EQ(done->settledBy, QStringLiteral("李核"));
  for (const QDateTime& at : {done->firstAt, done->secondAt, done->settledAt}) {
    EXPECT_TRUE(at.isValid());
    EXPECT_LE(std::abs(at.secsTo(QDateTime::currentDateTimeUtc())), 3600);
  }
  ASSERT_EQ(done->differences.size(), 2);
  EXPECT_EQ(done->differences[0], (PaperEntry::Difference{1, '2', '1', '2'}));
  EXPECT_EQ(done->differences[1], (PaperEntry::Difference{399, '1', '2', '1'}));
  EXPECT_FALSE(PaperStore::unfinished());
  EXPECT_FALSE(PaperStore::savePass(id, typed(first)));  // a settled sheet is not typed into again
}

TEST_P(PaperStoreOn, IdenticalPassesNeedNoSettlingAndTheSheetJoinsItsRecord) {
  TestStore store(GetParam());
  const qint64 id = PaperStore::begin(subject(), QStringLiteral("王录"));
  const QByteArray cells = sheet('2', {{7, '1'}});
  PaperStore::closePass(id, typed(cells), QStringLiteral("王录"));
  EXPECT_EQ(PaperStore::closePass(id, typed(cells), QStringLiteral("王录")), Stage::Done);
  const auto done = PaperStore::read(id);
  EXPECT_EQ(done->settled, cells);
  EXPECT_TRUE(done->differences.isEmpty());

  // The record is appended as the report window appends it, through a cursor on `user`; an earlier
  // record makes the row key and the record's number part ways on the files.
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO \"user\" (\"ID\", \"姓名\") VALUES (500, '先来')")));
  Cursor user;
  QString error;
  ASSERT_TRUE(user.open(db, QStringLiteral("user"), &error)) << error.toStdString();
  user.addNew();
  user.setField(QStringLiteral("姓名"), QStringLiteral("周八"));
  ASSERT_TRUE(user.update(&error)) << error.toStdString();
  ASSERT_TRUE(user.lastInsertId().isValid());
  const qint64 key = user.lastInsertId().toLongLong();
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"ID\" FROM \"user\" WHERE \"姓名\" = '周八'")) && q.next());
  const qint64 record = q.value(0).toLongLong();
  ASSERT_TRUE(PaperStore::attachRecord(db, id, key, &error)) << error.toStdString();
  const QList<PaperStore::Sheet> kept = PaperStore::forRecord(record);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(kept[0].id, id);
  EXPECT_TRUE(PaperStore::forRecord(500).isEmpty());
  // A sheet still being typed joins no record.
  const qint64 open = PaperStore::begin(subject(), QStringLiteral("王录"));
  EXPECT_GT(open, id);  // each sheet a number of its own
  EXPECT_FALSE(PaperStore::attachRecord(db, open, key));
}

INSTANTIATE_TEST_SUITE_P(BothStores, PaperStoreOn, ::testing::Values(StoreKind::Files, StoreKind::Server),
                         storeKindName);
