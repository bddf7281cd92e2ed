// The subject's agreement goes wherever the record goes: backup and restore of either store, migrate
// to a server (under the server's numbers), a transfer out to another file and back in (under new IDs),
// and a delete in the other file, on both stores (TestServer).
#include "core/base/Clock.h"
#include "core/base/Settings.h"
#include "core/records/StoredConsent.h"
#include "core/rights/NoticeEdit.h"
#include "core/rights/Retention.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Migrate.h"
#include "core/store/Schema.h"
#include "core/transfer/BackupRestore.h"
#include "core/transfer/Transfer.h"
#include "support/SubjectFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {
QSqlDatabase records() { return Db::open(DataFolder::recordsDb(), Db::Kind::Ours); }

// A different agreement for each n: the subject's own, a guardian's, a paper form's.
Consent::Agreement agreement(int n) {
  Clock::setNow(QDateTime(QDate(2027, 1, 1 + n), QTime(9, n), Qt::UTC));
  const Consent::Way way = n % 3 == 0   ? Consent::Way::Subject
                           : n % 3 == 1 ? Consent::Way::Guardian
                                        : Consent::Way::Paper;
  Consent::Agreement a = way == Consent::Way::Subject
                             ? Consent::agreeNow(way)
                             : Consent::agreeNow(way, QStringLiteral("监护人%1").arg(n), QStringLiteral("母亲"));
  a.workstation = QStringLiteral("seat-%1").arg(n);
  Clock::setNow({});
  return a;
}

qint64 save(const QString& name, const std::optional<Consent::Agreement>& consent) {
  CurrentTestRecord& t = fillCurrentTest();
  t.name = name;
  t.consent = consent.value_or(Consent::Agreement{});
  return saveCurrentTest();
}

void expectSame(const std::optional<Consent::Agreement>& got, const std::optional<Consent::Agreement>& want,
                const std::string& where) {
  ASSERT_EQ(got.has_value(), want.has_value()) << where;
  if (!want) return;
  EXPECT_EQ(got->at, want->at) << where;
  EXPECT_EQ(got->noticeVersion, want->noticeVersion) << where;
  EXPECT_EQ(got->noticeDigest, want->noticeDigest) << where;
  EXPECT_EQ(got->way, want->way) << where;
  EXPECT_EQ(got->guardianName, want->guardianName) << where;
  EXPECT_EQ(got->guardianRelation, want->guardianRelation) << where;
  EXPECT_EQ(got->workstation, want->workstation) << where;
}

class ConsentPaths : public ::testing::TestWithParam<StoreKind> {};
}  // namespace

TEST_P(ConsentPaths, BackupAndRestoreKeepEachRecordsAgreementAndNoOther) {
  TestStore store(GetParam());
  QTemporaryDir target;
  QString before, after, error;
  ASSERT_TRUE(BackupRestore::backup(target.path(), &before, &error)) << error.toStdString();  // no agreement yet
  const Consent::Agreement first = agreement(1), second = agreement(2);
  const qint64 a = save(QStringLiteral("甲"), first);
  ASSERT_TRUE(BackupRestore::backup(target.path(), &after, &error, QDateTime::currentDateTime().addSecs(1)))
      << error.toStdString();
  const qint64 b = save(QStringLiteral("乙"), second);

  QStringList kept;
  ASSERT_TRUE(BackupRestore::restore(after, &kept, &error)) << error.toStdString();
  expectSame(StoredConsent::load(records(), a), first, "the record backed up");
  expectSame(StoredConsent::load(records(), b), std::nullopt, "a record the backup lacks");

  // Back to before any agreement: none is left naming the restored records, not even under an ID a
  // new record is then given.
  ASSERT_TRUE(BackupRestore::restore(before, &kept, &error, QDateTime::currentDateTime().addSecs(2)))
      << error.toStdString();
  expectSame(StoredConsent::load(records(), a), std::nullopt, "restored to before it");
  const qint64 c = save(QStringLiteral("丙"), std::nullopt);
  expectSame(StoredConsent::load(records(), c), std::nullopt, "a new record");
  Db::closeAll();
}

TEST_P(ConsentPaths, ATransferOutAndBackCarriesEachAgreementUnderTheNewIDs) {
  TestStore store(GetParam());
  QTemporaryDir other;
  save(QStringLiteral("先存的"), std::nullopt);  // the IDs of the copies differ from the records'
  const QHash<QString, std::optional<Consent::Agreement>> given{
      {QStringLiteral("甲"), agreement(3)}, {QStringLiteral("乙"), std::nullopt}, {QStringLiteral("丙"), agreement(4)}};
  for (const QString& name : {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")})
    save(name, given[name]);
  const QHash<QString, qint64> original = idsByName(records(), QStringLiteral("user"));

  const QString file = other.filePath(QStringLiteral("out.db"));
  Transfer::Side source, target;
  QString error;
  ASSERT_TRUE(
      Transfer::OpenForExport({QStringLiteral("export"), QStringLiteral("create"), file, {}}, &source, &target, &error))
      << error.toStdString();
  QList<qint64> some = Transfer::rowids(source, &error);
  some.removeFirst();  // 先存的 stays behind
  std::reverse(some.begin(), some.end());
  ASSERT_TRUE(Transfer::CopyRows(source, target, some).ok);
  const QHash<QString, qint64> exported = idsByName(target.db, target.table);
  ASSERT_EQ(exported.size(), 3);
  for (auto g = given.cbegin(); g != given.cend(); ++g) {
    EXPECT_NE(exported[g.key()], original[g.key()]);
    expectSame(StoredConsent::load(target.db, exported[g.key()], target.table), g.value(),
               "exported " + g.key().toStdString());
  }
  source = target = {};
  Transfer::releaseFile(file);

  // Back in: new records, each with its agreement again.
  ASSERT_TRUE(Transfer::OpenForImport({QStringLiteral("import"), QStringLiteral("open"), file, QStringLiteral("User")},
                                      &source, &target, &error))
      << error.toStdString();
  const Transfer::Outcome in = Transfer::CopyAllRows(source, target);
  ASSERT_TRUE(in.ok) << in.error.toStdString();
  QSqlQuery q(records());
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"ID\", \"姓名\" FROM \"user\" ORDER BY \"ID\" DESC LIMIT 3")));
  int back = 0;
  for (; q.next(); ++back) {
    const QString name = q.value(1).toString();
    EXPECT_NE(q.value(0).toLongLong(), original[name]);
    expectSame(StoredConsent::load(records(), q.value(0).toLongLong()), given[name], "imported " + name.toStdString());
  }
  EXPECT_EQ(back, 3);

  // A row deleted in the other file takes its agreement along.
  QSqlQuery count(source.db);
  auto agreements = [&] {
    return count.exec(QStringLiteral("SELECT count(*) FROM \"mmpi_consent\"")) && count.next() ? count.value(0).toInt()
                                                                                               : -1;
  };
  EXPECT_EQ(agreements(), 2);
  ASSERT_TRUE(Transfer::DeleteAllRows(source).ok);
  EXPECT_EQ(agreements(), 0);
  count = QSqlQuery();
  source = target = {};
  Transfer::releaseFile(file);
  Db::closeAll();
}

INSTANTIATE_TEST_SUITE_P(BothStores, ConsentPaths, ::testing::Values(StoreKind::Files, StoreKind::Server),
                         storeKindName);

TEST(ConsentPaths, MigrateCarriesEveryAgreementUnderTheServersNumbers) {
  const QString url = TestServer::createDatabase();
  QString error;
  Migrate::Outcome out;
  {
    TestStore first(StoreKind::Files);  // another seat's records come first: the numbers move on
    save(QStringLiteral("别处的甲"), agreement(5));
    save(QStringLiteral("别处的乙"), std::nullopt);
    ASSERT_TRUE(Migrate::run(DataFolder::recordsDb(), DataFolder::keyDb(), url, &out, &error)) << error.toStdString();
    Db::closeAll();
  }
  QHash<QString, std::optional<Consent::Agreement>> given{{QStringLiteral("别处的甲"), agreement(5)},
                                                          {QStringLiteral("别处的乙"), std::nullopt}};
  {
    TestStore seat(StoreKind::Files);
    for (int n = 0; n < 4; ++n) {
      const QString name = QStringLiteral("本机%1").arg(n);
      given.insert(name, n == 1 ? std::nullopt : std::optional(agreement(6 + n)));
      save(name, given[name]);
    }
    ASSERT_TRUE(Migrate::run(DataFolder::recordsDb(), DataFolder::keyDb(), url, &out, &error)) << error.toStdString();
    EXPECT_EQ(out.copied, 4);
    ASSERT_TRUE(Migrate::run(DataFolder::recordsDb(), DataFolder::keyDb(), url, &out, &error)) << error.toStdString();
    EXPECT_EQ(out.copied, 0);  // run again: nothing twice
    Db::closeAll();
  }
  {
    const QSqlDatabase server = Db::open(url, Db::Kind::Ours);
    const QHash<QString, qint64> ids = idsByName(server, QStringLiteral("user"));
    ASSERT_EQ(ids.size(), 6);
    for (auto g = given.cbegin(); g != given.cend(); ++g)
      expectSame(StoredConsent::load(server, ids[g.key()]), g.value(), g.key().toStdString());
    QSqlQuery q(server);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM \"mmpi_consent\"")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 4);
  }
  Db::closeAll();
  TestServer::dropDatabase(url);
}

// The notice and the retention policy a seat's store keeps move to a server that keeps none yet,
// with the records; a second seat's do not replace them.
TEST(ConsentPaths, MigrateBringsTheFirstSeatsNoticeAndPolicy) {
  const QString url = TestServer::createDatabase();
  QString error;
  Migrate::Outcome out;
  const struct Seat {
    QString notice;
    Retention::Policy policy;
  } seats[] = {{QStringLiteral("甲机构的告知书"), {5, Retention::Action::Pseudonymise}},
               {QStringLiteral("乙机构的告知书"), {3, Retention::Action::Delete}}};
  for (const Seat& s : seats) {
    TestStore seat(StoreKind::Files);
    save(QStringLiteral("受试者"), agreement(1));
    int version = 0;
    ASSERT_TRUE(NoticeEdit::save(s.notice, &error, &version)) << error.toStdString();
    ASSERT_EQ(version, 2);
    ASSERT_TRUE(Retention::setPolicy(s.policy, &error)) << error.toStdString();
    ASSERT_TRUE(Migrate::run(DataFolder::recordsDb(), DataFolder::keyDb(), url, &out, &error)) << error.toStdString();
    Db::closeAll();
  }
  {
    const QSqlDatabase server = Db::open(url, Db::Kind::Ours);
    const auto meta = [&](Settings::Key key) { return Schema::meta(server, Settings::name(key)); };
    EXPECT_EQ(meta(Settings::Key::ConsentNotice), seats[0].notice);
    EXPECT_EQ(meta(Settings::Key::ConsentNoticeVersion), QStringLiteral("2"));
    EXPECT_EQ(meta(Settings::Key::RetentionYears), QStringLiteral("5"));
    const std::optional<Consent::Notice> notice = Consent::storedNotice(server);
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->text, seats[0].notice);
  }
  Db::closeAll();
  TestServer::dropDatabase(url);
}
