// A record's corrections go wherever the record goes: backup and restore of either store, migrate to
// a server (under the server's numbers), a transfer out to another file and back in (under new IDs),
// and a delete in the other file, on both stores (TestServer).
#include "core/records/StoredCorrections.h"
#include "core/rights/Correction.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Migrate.h"
#include "core/store/ServerSchema.h"
#include "core/transfer/BackupRestore.h"
#include "core/transfer/Transfer.h"
#include "support/SubjectFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {
QSqlDatabase records() { return Db::open(DataFolder::recordsDb(), Db::Kind::Ours); }

qint64 store(const QString& name) {
  return storeSubject(name, QStringLiteral("男"), QStringLiteral("30"), QStringLiteral("2024.05.01"),
                      QStringLiteral("%1的住址").arg(name));
}

// Corrects the record's address to `address`, for a reason naming it.
void correct(qint64 id, const QString& address) {
  PersonalTexts texts;
  QString error;
  ASSERT_TRUE(Correction::current(id, &texts, &error)) << error.toStdString();
  const PersonalTexts shown = texts;
  texts.address = address;
  QStringList changes;
  ASSERT_TRUE(Correction::correct(id, shown, texts, QStringLiteral("改为") + address, &changes, &error))
      << error.toStdString();
}

QList<StoredCorrections::Entry> kept(const QSqlDatabase& db, qint64 id, const QString& table = QStringLiteral("user")) {
  QList<StoredCorrections::Entry> out;
  QString error;
  EXPECT_TRUE(StoredCorrections::load(db, id, &out, &error, table)) << error.toStdString();
  return out;
}

int rowsIn(const QSqlDatabase& db, const QString& table) {
  QSqlQuery q(db);
  return q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(Db::quoteIdent(table))) && q.next() ? q.value(0).toInt()
                                                                                                  : -1;
}

class CorrectionPaths : public ::testing::TestWithParam<StoreKind> {};
}  // namespace

TEST_P(CorrectionPaths, BackupAndRestoreKeepEachRecordsCorrectionsAndNoOther) {
  TestStore kept_(GetParam());
  QTemporaryDir target;
  QString before, after, error;
  const qint64 a = store(QStringLiteral("甲"));
  ASSERT_TRUE(BackupRestore::backup(target.path(), &before, &error)) << error.toStdString();  // none yet
  correct(a, QStringLiteral("第一处"));
  const QList<StoredCorrections::Entry> first = kept(records(), a);
  ASSERT_EQ(first.size(), 1);
  ASSERT_TRUE(BackupRestore::backup(target.path(), &after, &error, QDateTime::currentDateTime().addSecs(1)))
      << error.toStdString();
  correct(a, QStringLiteral("第二处"));

  QStringList restored;
  ASSERT_TRUE(BackupRestore::restore(after, &restored, &error)) << error.toStdString();
  EXPECT_EQ(kept(records(), a), first);
  ASSERT_TRUE(BackupRestore::restore(before, &restored, &error, QDateTime::currentDateTime().addSecs(2)))
      << error.toStdString();
  EXPECT_EQ(kept(records(), a), QList<StoredCorrections::Entry>{}) << "restored to before any correction";
  Db::closeAll();
}

TEST_P(CorrectionPaths, ATransferOutAndBackCarriesEachRecordsCorrectionsUnderTheNewIDs) {
  TestStore kept_(GetParam());
  QTemporaryDir other;
  store(QStringLiteral("先存的"));  // the IDs of the copies differ from the records'
  const qint64 a = store(QStringLiteral("甲"));
  store(QStringLiteral("乙"));
  correct(a, QStringLiteral("第一处"));
  correct(a, QStringLiteral("第二处"));
  const QList<StoredCorrections::Entry> given = kept(records(), a);
  ASSERT_EQ(given.size(), 2);

  const QString file = other.filePath(QStringLiteral("out.db"));
  Transfer::Side source, target;
  QString error;
  ASSERT_TRUE(
      Transfer::OpenForExport({QStringLiteral("export"), QStringLiteral("create"), file, {}}, &source, &target, &error))
      << error.toStdString();
  QList<qint64> some = Transfer::rowids(source, &error);
  some.removeFirst();  // 先存的 stays behind
  ASSERT_TRUE(Transfer::CopyRows(source, target, some).ok);
  const QHash<QString, qint64> exported = idsByName(target.db, target.table);
  ASSERT_EQ(exported.size(), 2);
  EXPECT_NE(exported[QStringLiteral("甲")], a);
  EXPECT_EQ(kept(target.db, exported[QStringLiteral("甲")], target.table), given);
  EXPECT_EQ(kept(target.db, exported[QStringLiteral("乙")], target.table), QList<StoredCorrections::Entry>{});
  source = target = {};
  Transfer::releaseFile(file);

  ASSERT_TRUE(Transfer::OpenForImport({QStringLiteral("import"), QStringLiteral("open"), file, QStringLiteral("User")},
                                      &source, &target, &error))
      << error.toStdString();
  const Transfer::Outcome in = Transfer::CopyAllRows(source, target);
  ASSERT_TRUE(in.ok) << in.error.toStdString();
  QSqlQuery q(records());
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT max(\"ID\") FROM \"user\" WHERE \"姓名\" = '甲'")) && q.next());
  const qint64 back = q.value(0).toLongLong();
  EXPECT_NE(back, a);
  EXPECT_EQ(kept(records(), back), given);

  // A row deleted in the other file takes its corrections along.
  const QString beside = StoredCorrections::tableFor(source.table);
  EXPECT_EQ(rowsIn(source.db, beside), 2);
  ASSERT_TRUE(Transfer::DeleteAllRows(source).ok);
  EXPECT_EQ(rowsIn(source.db, beside), 0);
  source = target = {};
  Transfer::releaseFile(file);
  Db::closeAll();
}

INSTANTIATE_TEST_SUITE_P(BothStores, CorrectionPaths, ::testing::Values(StoreKind::Files, StoreKind::Server),
                         storeKindName);

TEST(CorrectionPaths, MigrateCarriesEveryCorrectionUnderTheServersNumbers) {
  const QString url = TestServer::createDatabase();
  QString error;
  Migrate::Outcome out;
  {
    TestStore first(StoreKind::Files);  // another seat's records come first: the numbers move on
    store(QStringLiteral("别处的"));
    ASSERT_TRUE(Migrate::run(DataFolder::recordsDb(), DataFolder::keyDb(), url, &out, &error)) << error.toStdString();
    Db::closeAll();
  }
  QList<StoredCorrections::Entry> given;
  {
    TestStore seat(StoreKind::Files);
    const qint64 a = store(QStringLiteral("本机甲"));
    store(QStringLiteral("本机乙"));
    correct(a, QStringLiteral("新住址"));
    given = kept(records(), a);
    ASSERT_EQ(given.size(), 1);
    ASSERT_TRUE(Migrate::run(DataFolder::recordsDb(), DataFolder::keyDb(), url, &out, &error)) << error.toStdString();
    EXPECT_EQ(out.copied, 2);
    ASSERT_TRUE(Migrate::run(DataFolder::recordsDb(), DataFolder::keyDb(), url, &out, &error)) << error.toStdString();
    EXPECT_EQ(out.copied, 0);  // run again: nothing twice
    Db::closeAll();
  }
  {
    const QSqlDatabase server = Db::open(url, Db::Kind::Ours);
    const QHash<QString, qint64> ids = idsByName(server, QStringLiteral("user"));
    EXPECT_EQ(kept(server, ids[QStringLiteral("本机甲")]), given);
    EXPECT_EQ(rowsIn(server, StoredCorrections::kTable), 1);
  }
  Db::closeAll();
  TestServer::dropDatabase(url);
}

// A server database of the version before the corrections table gets it when a workstation starts
// on it: the first correction on the server then needs no right to create tables.
TEST(CorrectionPaths, AnEarlierServerDatabaseGetsTheCorrectionsTable) {
  TestStore store(StoreKind::Server);
  QSqlDatabase db = records();
  QSqlQuery q(db);
  ASSERT_FALSE(Db::findTable(db, StoredCorrections::kTable).isEmpty()) << "a new database has it";
  ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE \"mmpi_correction\"")));
  ASSERT_TRUE(q.exec(QStringLiteral("UPDATE \"mmpi_schema\" SET \"version\" = 5")));
  QString error, notice;
  ASSERT_TRUE(DataFolder::ensure(&error, &notice)) << error.toStdString();
  db = records();
  EXPECT_FALSE(Db::findTable(db, StoredCorrections::kTable).isEmpty());
  QSqlQuery v(db);
  ASSERT_TRUE(v.exec(QStringLiteral("SELECT max(\"version\") FROM \"mmpi_schema\"")) && v.next());
  EXPECT_EQ(v.value(0).toInt(), ServerSchema::kVersion);
}
