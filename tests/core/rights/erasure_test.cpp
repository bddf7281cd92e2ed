// Erasing a person at their request: the records and everything kept with them go in one
// transaction, their bytes leave the database file, the trail keeps only the numbers, and the
// operator is told which backups still hold them. On both stores (TestServer).
#include "core/rights/Erasure.h"
#include "core/audit/Audit.h"
#include "core/records/StoredConsent.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/SubjectFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSqlQuery>

namespace {
QSqlDatabase records() { return Db::open(DataFolder::recordsDb(), Db::Kind::Ours); }

int rowsOf(const QString& table, qint64 id) {
  if (Db::findTable(records(), table).isEmpty()) return 0;
  QSqlQuery q(records());
  q.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE \"ID\" = ?").arg(Db::quoteIdent(table)));
  q.addBindValue(id);
  EXPECT_TRUE(q.exec() && q.next());
  return q.value(0).toInt();
}

// Whether the records file or its log holds these bytes anywhere.
bool filesHold(const QByteArray& bytes) {
  for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
    QFile f(DataFolder::recordsDb() + suffix);
    if (f.open(QIODevice::ReadOnly) && f.readAll().contains(bytes)) return true;
  }
  return false;
}

class ErasureTest : public ::testing::TestWithParam<StoreKind> {};
}  // namespace

TEST_P(ErasureTest, TheRecordsAndAllKeptWithThemGoAndOnlyTheNumbersStayOnTheTrail) {
  TestStore store(GetParam());
  const QString name = QStringLiteral("欧阳独一");
  const qint64 a = storeSubject(name, QStringLiteral("女"), QStringLiteral("12"), QStringLiteral("2024.05.01"),
                                QStringLiteral("长沙市岳麓区清水路"));
  const qint64 other = storeSubject(QStringLiteral("别人"), QStringLiteral("男"), QStringLiteral("30"),
                                    QStringLiteral("2024.05.01"), QStringLiteral("长沙市"));
  const qint64 b = storeSubject(name, QStringLiteral("女"), QStringLiteral("13"), QStringLiteral("2025.05.01"),
                                QStringLiteral("长沙市岳麓区清水路"));
  ASSERT_TRUE(Audit::record(Audit::Action::Backup, {}, QStringLiteral("备份到文件夹 /mnt/usb")));
  const bool files = GetParam() == StoreKind::Files;
  if (files) {
    QSqlQuery(records()).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    ASSERT_TRUE(filesHold(QStringLiteral("长沙市岳麓区清水路").toUtf8())) << "the address is in the file before";
  }

  Erasure::Result result;
  QString error;
  ASSERT_TRUE(Erasure::erase({a, b, 999}, &result, &error)) << error.toStdString();
  EXPECT_EQ(result.erased, (QList<qint64>{a, b}));
  EXPECT_EQ(result.missing, QList<qint64>{999});
  for (qint64 id : {a, b})
    for (const QString& t : {QStringLiteral("user"), QStringLiteral("user_answers"), StoredConsent::kTable})
      EXPECT_EQ(rowsOf(t, id), 0) << t.toStdString() << " " << id;
  EXPECT_EQ(rowsOf(QStringLiteral("user"), other), 1);
  EXPECT_EQ(rowsOf(StoredConsent::kTable, other), 1);

  QList<Audit::Entry> rows;
  ASSERT_TRUE(Audit::read({}, &rows, &error));
  const Audit::Entry& last = rows.last();
  EXPECT_EQ(last.actionKey, Audit::actionKey(Audit::Action::Delete));
  EXPECT_EQ(last.records, Audit::idText({a, b}));
  EXPECT_TRUE(last.detail.startsWith(QStringLiteral("记录 %1、%2 已删除（应受试者要求）").arg(a).arg(b)))
      << last.detail.toStdString();
  for (const Audit::Entry& e : rows) EXPECT_FALSE(e.detail.contains(name)) << e.detail.toStdString();

  const QString said = Erasure::message(result);
  EXPECT_TRUE(said.contains(QStringLiteral("/mnt/usb"))) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("999")));
  if (files) {
    EXPECT_TRUE(result.bytesCleared);
    EXPECT_FALSE(filesHold(QStringLiteral("长沙市岳麓区清水路").toUtf8()))
        << "the address is gone from the file's bytes";
    EXPECT_FALSE(filesHold(name.toUtf8()));
  }
}

TEST_P(ErasureTest, ARefusedTrailRowErasesNothing) {
  TestStore store(GetParam());
  const qint64 a = storeSubject(QStringLiteral("钱七"), QStringLiteral("男"), QStringLiteral("40"),
                                QStringLiteral("2024.05.01"), QStringLiteral("苏州市"));
  QSqlQuery q(records());
  if (GetParam() == StoreKind::Files)
    ASSERT_TRUE(q.exec(QStringLiteral(
        "CREATE TRIGGER \"refuse\" BEFORE INSERT ON \"mmpi_audit\" BEGIN SELECT RAISE(ABORT, 'no'); END")));
  else
    ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE \"mmpi_audit\" ADD CONSTRAINT \"refuse\" CHECK (false) NOT VALID")));
  Erasure::Result result;
  QString error;
  EXPECT_FALSE(Erasure::erase({a}, &result, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("未能写入审计记录"))) << error.toStdString();
  EXPECT_EQ(rowsOf(QStringLiteral("user"), a), 1);
  EXPECT_EQ(rowsOf(StoredConsent::kTable, a), 1);
  EXPECT_EQ(rowsOf(QStringLiteral("user_answers"), a), 1);
}

INSTANTIATE_TEST_SUITE_P(BothStores, ErasureTest, ::testing::Values(StoreKind::Files, StoreKind::Server),
                         storeKindName);
