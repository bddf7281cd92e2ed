// The subject's agreement kept with a stored record: saved with the row in one transaction (or not at
// all), read back for the record's report, and the notice's versions and digests that show which text
// was agreed to. On both stores (TestServer).
#include "core/base/Clock.h"
#include "core/records/SaveRecord.h"
#include "core/records/StoredConsent.h"
#include "core/records/StoredRecord.h"
#include "core/report/ReportBuilder.h"
#include "core/rights/NoticeEdit.h"
#include "core/session/Consent.h"
#include "core/store/Cursor.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/ReportFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
QSqlDatabase records() { return Db::open(DataFolder::recordsDb(), Db::Kind::Ours); }

int count(const QString& table) {
  QSqlQuery q(records());
  if (Db::findTable(records(), table).isEmpty()) return 0;
  EXPECT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(Db::quoteIdent(table))));
  return q.next() ? q.value(0).toInt() : -1;
}

Report::RecordTexts textsOf(const CurrentTestRecord& t) {
  Report::RecordTexts r;
  for (size_t i = 0; i < r.personalTexts().size(); ++i) *r.personalTexts()[i] = *t.personalTexts()[i];
  return r;
}

class StoredConsentTest : public ::testing::TestWithParam<StoreKind> {};
}  // namespace

TEST_P(StoredConsentTest, KeptWithTheRecordAndReadBackForItsReport) {
  TestStore store(GetParam());
  Clock::setNow(QDateTime(QDate(2027, 1, 3), QTime(1, 30), Qt::UTC));
  CurrentTestRecord& t = fillCurrentTest();
  t.answers = QByteArray(399, '1');
  t.consent = Consent::agreeNow(Consent::Way::Guardian, QStringLiteral(" 张大山 "), QStringLiteral("父亲"));
  Report::TakeSnapshots(t);
  Cursor user;
  ASSERT_TRUE(user.open(DataFolder::recordsDb(), QStringLiteral("user")));
  QString error;
  ASSERT_TRUE(Report::SaveRecord(user, textsOf(t), t, &error)) << error.toStdString();
  const qint64 id = user.lastInsertId().toLongLong();

  const std::optional<Consent::Agreement> back = StoredConsent::load(records(), id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->at, QDateTime(QDate(2027, 1, 3), QTime(1, 30), Qt::UTC));
  EXPECT_EQ(back->way, Consent::Way::Guardian);
  EXPECT_EQ(back->guardianName, QStringLiteral("张大山"));
  EXPECT_EQ(back->guardianRelation, QStringLiteral("父亲"));
  EXPECT_EQ(back->noticeVersion, Consent::noticeVersion());
  EXPECT_EQ(back->noticeDigest, Consent::digest(Consent::noticeText()));
  EXPECT_FALSE(back->workstation.isEmpty());

  // The record's report reads it with the answers; a record read without them has none.
  QSqlQuery q(records());
  q.prepare(QStringLiteral("SELECT * FROM \"user\" WHERE \"ID\" = ?"));
  q.addBindValue(id);
  ASSERT_TRUE(q.exec() && q.next());
  CurrentTestRecord reopened;
  reopened.consent = Consent::agreeNow(Consent::Way::Subject);
  StoredRecord::read(q.record(), reopened);
  EXPECT_FALSE(reopened.consent.given()) << "a record read for a list carries no agreement of another";
  StoredRecord::loadAnswers(q.value(0), reopened);
  EXPECT_TRUE(reopened.consent.given());
  EXPECT_TRUE(Consent::describe(reopened.consent).contains(QStringLiteral("监护人张大山（父亲）同意")));

  // The subject's own agreement names no guardian.
  t.consent = Consent::agreeNow(Consent::Way::Subject);
  ASSERT_TRUE(Report::SaveRecord(user, textsOf(t), t, &error)) << error.toStdString();
  const std::optional<Consent::Agreement> own = StoredConsent::load(records(), user.lastInsertId().toLongLong());
  ASSERT_TRUE(own);
  EXPECT_EQ(own->way, Consent::Way::Subject);
  EXPECT_TRUE(own->guardianName.isEmpty());
  EXPECT_TRUE(Consent::describe(*own).contains(QStringLiteral("受试者本人同意")));
  Clock::setNow({});
}

TEST_P(StoredConsentTest, AnAgreementThatCannotBeStoredStoresNoRecord) {
  TestStore store(GetParam());
  CurrentTestRecord& t = fillCurrentTest();
  t.consent = Consent::agreeNow(Consent::Way::Subject);  // no answers: the agreement alone opens the transaction
  Report::TakeSnapshots(t);
  QSqlQuery make(records());
  ASSERT_TRUE(make.exec(StoredConsent::tableSql()));
  // The agreements table refuses the row: the record goes with it.
  if (GetParam() == StoreKind::Files) {
    ASSERT_TRUE(make.exec(QStringLiteral(
        "CREATE TRIGGER \"refuse\" BEFORE INSERT ON \"mmpi_consent\" BEGIN SELECT RAISE(ABORT, 'refused'); END")));
  } else {
    ASSERT_TRUE(make.exec(QStringLiteral("ALTER TABLE \"mmpi_consent\" ADD CONSTRAINT \"refuse\" CHECK (false)")));
  }
  const int before = count(QStringLiteral("user"));
  Cursor user;
  ASSERT_TRUE(user.open(DataFolder::recordsDb(), QStringLiteral("user")));
  QString error;
  EXPECT_FALSE(Report::SaveRecord(user, textsOf(t), t, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(count(QStringLiteral("user")), before);
  EXPECT_EQ(count(StoredConsent::kTable), 0);
}

INSTANTIATE_TEST_SUITE_P(BothStores, StoredConsentTest, ::testing::Values(StoreKind::Files, StoreKind::Server),
                         storeKindName);

TEST(ConsentNotice, VersionsCountChangesAndTheDigestNamesTheText) {
  TestDataFolder folder;
  EXPECT_EQ(Consent::noticeVersion(), 1);
  EXPECT_EQ(Consent::noticeText(), Consent::defaultNotice());
  const QString before = Consent::digest(Consent::noticeText());
  EXPECT_EQ(before.size(), 64);
  EXPECT_TRUE(NoticeEdit::save(Consent::defaultNotice()));  // the same text is no new version
  EXPECT_EQ(Consent::noticeVersion(), 1);
  EXPECT_TRUE(NoticeEdit::save(QStringLiteral("本机构的告知书。")));
  EXPECT_EQ(Consent::noticeVersion(), 2);
  EXPECT_NE(Consent::digest(Consent::noticeText()), before);
  EXPECT_TRUE(NoticeEdit::save(Consent::defaultNotice()));  // back to the default: a new version again
  EXPECT_EQ(Consent::noticeVersion(), 3);
  EXPECT_EQ(Consent::digest(Consent::noticeText()), before);
}

TEST(ConsentNotice, AGuardianAgreesBelowFourteen) {
  struct Case {
    const char* age;
    bool needed;
  };
  for (const Case& c : {Case{"13", true}, Case{"13岁", true}, Case{"13.9", true}, Case{"14", false}, Case{"40", false},
                        Case{"", false}, Case{"0", false}, Case{"８", true}})
    EXPECT_EQ(Consent::guardianNeeded(QString::fromUtf8(c.age)), c.needed) << c.age;
  EXPECT_FALSE(Consent::guardianFault(QString(), QStringLiteral("母亲")).isEmpty());
  EXPECT_FALSE(Consent::guardianFault(QStringLiteral("李"), QStringLiteral(" ")).isEmpty());
  EXPECT_FALSE(Consent::guardianFault(QStringLiteral("李\n四"), QStringLiteral("母亲")).isEmpty());
  EXPECT_TRUE(Consent::guardianFault(QStringLiteral("李四"), QStringLiteral("母亲")).isEmpty());
}
