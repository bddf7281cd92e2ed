// Erasing a person at their request: the records and everything kept with them go in one
// transaction, their bytes leave the database file, the trail keeps only the numbers, and the
// operator is told which backups still hold them. On both stores (TestServer).
#include "core/rights/Erasure.h"
#include "core/audit/Audit.h"
#include "core/records/StoredConsent.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Server.h"
#include "support/SubjectFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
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
  // On the server the tables were vacuumed, and the message says so in the server's words.
  EXPECT_TRUE(result.bytesCleared) << result.bytesLeft.toStdString();
  EXPECT_EQ(said.contains(QStringLiteral("清理（VACUUM）")), !files) << said.toStdString();
  if (files) {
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

// Another program reading the records file at the moment of the erasure (a shell holding a read
// transaction, as a long export of the tool would): the records go all the same and the message says
// truly why the file still holds their bytes and when they leave it; they do once the reader has
// ended and the program has closed the file.
TEST(ErasureBesideAReader, TheRecordsGoAndTheMessageSaysWhenTheirBytesDo) {
  TestStore store(StoreKind::Files);
  const QString address = QStringLiteral("温州市鹿城区五马街");
  const qint64 a = storeSubject(QStringLiteral("陈静"), QStringLiteral("女"), QStringLiteral("33"),
                                QStringLiteral("2024.05.01"), address);
  QSqlQuery(records()).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  ASSERT_TRUE(filesHold(address.toUtf8()));
  QProcess reader;
  reader.start(QStringLiteral("sqlite3"), {DataFolder::recordsDb()});
  ASSERT_TRUE(reader.waitForStarted());
  reader.write("BEGIN;\nSELECT count(*) FROM \"user\";\n");
  ASSERT_TRUE(reader.waitForReadyRead(10000));
  EXPECT_EQ(reader.readAllStandardOutput().trimmed(), QByteArray("1"));

  Erasure::Result result;
  QString error;
  ASSERT_TRUE(Erasure::erase({a}, &result, &error)) << error.toStdString();
  EXPECT_EQ(result.erased, QList<qint64>{a});
  EXPECT_EQ(rowsOf(QStringLiteral("user"), a), 0);
  EXPECT_FALSE(result.bytesCleared);
  const QString said = Erasure::message(result);
  EXPECT_TRUE(said.contains(QStringLiteral("另一个程序正在读取记录数据库"))) << said.toStdString();
  EXPECT_FALSE(said.contains(QStringLiteral("备份时")))
      << "a backup does not clear the records file: " << said.toStdString();

  reader.write("COMMIT;\n.quit\n");
  reader.closeWriteChannel();
  ASSERT_TRUE(reader.waitForFinished(10000));
  Db::closeAll();
  EXPECT_FALSE(filesHold(address.toUtf8())) << "the bytes leave the file once it is closed";
}

// Another seat's session on the server holding a snapshot taken before the erasure (TestServer): the
// vacuum cannot remove the erased rows while it lasts, and the message says so rather than that the
// tables were cleared.
TEST(ErasureBesideAServerReader, TheMessageSaysTheRowsWaitForTheOtherSession) {
  TestStore store(StoreKind::Server);
  const qint64 a = storeSubject(QStringLiteral("程咬金"), QStringLiteral("男"), QStringLiteral("50"),
                                QStringLiteral("2024.05.01"), QStringLiteral("济南府"));
  const auto server = Server::parse(store.url());
  ASSERT_TRUE(server);
  {
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("other-seat"));
    other.setHostName(server->host);
    other.setUserName(server->user);
    other.setDatabaseName(server->database);
    ASSERT_TRUE(other.open()) << other.lastError().text().toStdString();
    QSqlQuery q(other);
    ASSERT_TRUE(q.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ")));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM \"user\"")) && q.next());

    Erasure::Result result;
    QString error;
    ASSERT_TRUE(Erasure::erase({a}, &result, &error)) << error.toStdString();
    EXPECT_EQ(rowsOf(QStringLiteral("user"), a), 0);
    EXPECT_FALSE(result.bytesCleared);
    const QString said = Erasure::message(result);
    EXPECT_TRUE(said.contains(QStringLiteral("另一个会话"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("也已清理"))) << said.toStdString();
    ASSERT_TRUE(q.exec(QStringLiteral("COMMIT")));
    q = QSqlQuery();
    other.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("other-seat"));
}
