// The shared server store (TestServer): its set-up, a database that is not ours, several
// workstations and processes at once, and moving a seat's files onto it.
#include "core/records/CsvExport.h"
#include "core/records/RecordListModel.h"
#include "core/records/RecordQuery.h"
#include "core/records/RecordSql.h"
#include "core/scoring/Scoring.h"
#include "core/session/PaperStore.h"
#include "core/stats/StatsTable.h"
#include "core/store/Cursor.h"
#include "core/store/DataFolder.h"
#include "core/store/DataSet.h"
#include "core/store/DataSetImport.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"
#include "core/store/Server.h"
#include "core/store/ServerSchema.h"
#include "support/LocalNormFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// Another seat's session on the same database, as a second program would have it.
QSqlDatabase otherSeat(const QString& url, const QString& workstation) {
  const auto a = Server::parse(url);
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("seat-") + workstation);
  db.setHostName(a->host);
  db.setUserName(a->user);
  db.setDatabaseName(a->database);
  EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT set_config('mmpi.workstation', ?, false)"));
  q.addBindValue(workstation);
  EXPECT_TRUE(q.exec());
  return db;
}

// The searches of the record list, each as rows of texts in the order the store gives them.
QList<QStringList> searches() {
  QList<QStringList> out;
  const RecordQueryRecord queries[] = {
      {QString(), QString(), QString(), QString()},
      {QStringLiteral("姓名"), QStringLiteral("="), QStringLiteral("受试者7003"), QString()},
      {QStringLiteral("性别"), QStringLiteral("="), QStringLiteral("女"), QString()},
      {QStringLiteral("ID"), QStringLiteral(">"), QStringLiteral("30"), QString()},
      {QStringLiteral("年龄"), QStringLiteral("between"), QStringLiteral("20"), QStringLiteral("30.5")},
      {QStringLiteral("年龄"), QStringLiteral("<"), QStringLiteral("25"), QString()},
  };
  for (const RecordQueryRecord& query : queries) {
    QString error;
    RecordSql::Selection sel;
    EXPECT_TRUE(buildRecordQuery(query, &sel, &error)) << error.toStdString();
    RecordListModel model;
    EXPECT_TRUE(model.setSelection(sel, &error)) << error.toStdString();
    while (model.canFetchMore()) model.fetchMore();
    QStringList rows;
    for (int r = 0; r < model.rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < model.columnCount(); ++c) cells << model.data(model.index(r, c)).toString();
      rows << cells.join(QLatin1Char('|'));
    }
    out << rows;
  }
  RecordListModel model;
  QString error;
  EXPECT_TRUE(model.setSelection(RecordSql::buildDate(QDate(2020, 1, 3)), &error)) << error.toStdString();
  while (model.canFetchMore()) model.fetchMore();
  out << QStringList{QString::number(model.rowCount()), QString::number(model.totalCount())};
  return out;
}

void exec(QSqlDatabase db, const QString& sql) {
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

QStringList column(QSqlDatabase db, const QString& sql) {
  QStringList out;
  QSqlQuery q(db);
  EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
  while (q.next()) out << q.value(0).toString();
  return out;
}

// What the readers see: the norms as scoring loads them, the key rows through a cursor, the local
// sets' names as listed.
QStringList readInOrder() {
  QStringList out;
  CurrentTestRecord test;
  QString error;
  EXPECT_TRUE(Scoring::LoadAllNorms(test, &error)) << error.toStdString();
  for (int k = 0; k < FactorOrder::kFactors; ++k)
    out << QStringLiteral("%1 %2 %3 %4")
               .arg(test.norm_us[k].m_female)
               .arg(test.norm_us[k].sd_male)
               .arg(test.norm_cn[k].m_female)
               .arg(test.norm_cn[k].sd_male);
  Cursor key;
  EXPECT_TRUE(key.open(DataFolder::keyDb(), QStringLiteral("tab1"), &error)) << error.toStdString();
  EXPECT_EQ(key.columns(), (QStringList{QStringLiteral("type"), QStringLiteral("yes"), QStringLiteral("no")}));
  for (; !key.atEnd(); key.moveNext())
    out << key.text(QStringLiteral("type")) + QLatin1Char('/') + key.text(QStringLiteral("yes")) + QLatin1Char('/') +
               key.text(QStringLiteral("no"));
  QList<LocalNorms::Set> sets;
  EXPECT_TRUE(LocalNorms::list(&sets, &error)) << error.toStdString();
  for (const LocalNorms::Set& set : sets) out << set.name;
  return out;
}

// Every first row written again and the tables rewritten: physically, the first rows now stand last.
void moveFirstRows(QSqlDatabase db, const QString& where) {
  for (const char* t : {"Tfen", "chTfen", "tab1", "mmpi_local_norm_set"}) {
    const QString table = Db::quoteIdent(QLatin1String(t));
    exec(db, QStringLiteral("UPDATE %1 SET \"%2\" = \"%2\" WHERE %3")
                 .arg(table,
                      QLatin1String(qstrcmp(t, "tab1") == 0                  ? "type"
                                    : qstrcmp(t, "mmpi_local_norm_set") == 0 ? "definition"
                                                                             : "m_female"),
                      where.arg(table)));
    exec(db, QStringLiteral("VACUUM FULL %1").arg(table));
  }
}

QByteArray sheets(int count, int seed) {
  QByteArray out;
  for (int i = 0; i < count; ++i) {
    out += QStringLiteral("受试者%1\t%2\t%3\t大学\t教师\t汉\t2020-01-0%4\t门诊\t北京\t")
               .arg(seed * 1000 + i)
               .arg(i % 2 ? QStringLiteral("女") : QStringLiteral("男"))
               .arg(18 + i % 50)
               .arg(1 + i % 9)
               .toUtf8();
    for (int k = 0; k < 399; ++k) out += char('1' + (k * 7 + i * 3 + seed) % 3 % 2);
    out += '\n';
  }
  return out;
}
}  // namespace

TEST(ServerStore, SetsUpTheFilesTablesOnAnEmptyDatabaseAndRefusesAForeignOne) {
  // The server's tables against the files': the same names, columns in the same order.
  QMap<QString, QStringList> files;
  {
    TestStore store(StoreKind::Files);
    QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
    for (const char* t : {"Achievement", "Tfen", "chTfen", "user", "mmpi_meta"})
      files[QLatin1String(t)] = Db::columnNames(db, QLatin1String(t));
    files[QStringLiteral("tab1")] =
        Db::columnNames(Db::open(DataFolder::keyDb(), Db::Kind::Ours), QStringLiteral("tab1"));
  }
  {
    TestStore store(StoreKind::Server);
    QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
    // The norm tables and the key carry their position column after the files' columns.
    const QStringList ordered{QStringLiteral("Tfen"), QStringLiteral("chTfen"), QStringLiteral("tab1")};
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
      EXPECT_EQ(Db::columnNames(db, it.key()),
                it.value() + (ordered.contains(it.key()) ? QStringList{Db::kPositionColumn} : QStringList()))
          << it.key().toStdString();
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT version FROM mmpi_schema")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), ServerSchema::kVersion);
    // The kinds and sizes hold as the files' checks do.
    q.prepare(QStringLiteral("INSERT INTO \"user\" (\"性别\") VALUES (?)"));
    q.addBindValue(QString(11, QLatin1Char('x')));
    EXPECT_FALSE(q.exec());
    q.prepare(QStringLiteral("INSERT INTO \"user\" (\"L\") VALUES (?)"));
    q.addBindValue(40000);
    EXPECT_FALSE(q.exec());
    EXPECT_TRUE(DataFolder::demoDataSet());
    // Loading a licensed set is refused on the server, and changes nothing.
    QStringList faults;
    EXPECT_FALSE(DataSetImport::run(store.path(), &faults));
    EXPECT_TRUE(faults.join(QString()).contains(QStringLiteral("数据未作任何改动")))
        << faults.join(QString()).toStdString();
    EXPECT_TRUE(DataFolder::demoDataSet());
  }

  // A database with someone else's table: refused by name, and nothing of ours is added.
  const QString url = TestServer::createDatabase();
  {
    QSqlDatabase db = otherSeat(url, QStringLiteral("x"));
    ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE patients (id int)")));
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("seat-x"));
  TestDataFolder folder;
  Server::use(url);
  QString error;
  EXPECT_FALSE(DataFolder::ensure(&error));
  EXPECT_TRUE(error.contains(QStringLiteral("不是本程序的数据库"))) << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("patients"))) << error.toStdString();
  EXPECT_EQ(Db::tableNames(Db::open(url, Db::Kind::Ours)), QStringList{QStringLiteral("patients")});
  Db::closeAll();
  Server::useFiles();
  TestServer::dropDatabase(url);
}

TEST(ServerStore, EachWorkstationHasItsOwnAnswerSheetAndTestInProgress) {
  TestStore store(StoreKind::Server);
  QSqlDatabase other = otherSeat(store.url(), QStringLiteral("seat-2"));
  Cursor items;
  ASSERT_TRUE(items.open(DataFolder::recordsDb(), QStringLiteral("Achievement")));
  // This seat answers items 1 and 2; the other seat answers item 1 differently and item 3.
  for (const char* answer : {"是", "否"}) {
    items.edit();
    items.setField(QStringLiteral("keys"), QString::fromUtf8(answer));
    ASSERT_TRUE(items.update());
    items.moveNext();
  }
  QSqlQuery q(other);
  ASSERT_TRUE(q.exec(QStringLiteral("UPDATE \"Achievement\" SET keys = '否' WHERE \"ID\" IN (1, 3)")));
  ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO mmpi_session (name) VALUES ('乙')")));

  EXPECT_EQ(answersOnDisk().left(4), QByteArray("1200"));
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT keys FROM \"Achievement\" ORDER BY \"ID\" LIMIT 4")));
  QStringList theirs;
  while (q.next()) theirs << q.value(0).toString();
  EXPECT_EQ(theirs, (QStringList{QStringLiteral("否"), QString(), QStringLiteral("否"), QString()}));
  // A new blank sheet here leaves theirs alone; their test in progress is not ours.
  ASSERT_TRUE(QSqlQuery(Db::open(DataFolder::recordsDb(), Db::Kind::Ours))
                  .exec(QStringLiteral("UPDATE \"Achievement\" SET \"keys\" = ''")));
  EXPECT_EQ(answersOnDisk(), QByteArray(399, '0'));
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM \"Achievement\" WHERE keys <> ''")) && q.next());
  EXPECT_EQ(q.value(0).toInt(), 2);
  QSqlQuery mine(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  ASSERT_TRUE(mine.exec(QStringLiteral("SELECT count(*) FROM mmpi_session")) && mine.next());
  EXPECT_EQ(mine.value(0).toInt(), 0);
  other.close();
}

TEST(ServerStore, TwoProcessesSavingAtOnceLoseNoRowAndShareNoID) {
  TestStore store(StoreKind::Server);
  QList<QProcess*> runs;
  for (int seat = 0; seat < 2; ++seat) {
    auto* p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MMPI_DATABASE_URL"), store.url());
    env.insert(QStringLiteral("MMPI_WORKSTATION"), QStringLiteral("seat%1").arg(seat));
    p->setProcessEnvironment(env);
    p->start(QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR")).filePath(QStringLiteral("mmpi-tool")),
             {QStringLiteral("score"), QStringLiteral("--save"), QStringLiteral("--data-dir"), store.path()});
    p->write(sheets(150, seat));
    p->closeWriteChannel();
    runs << p;
  }
  for (QProcess* p : runs) {
    ASSERT_TRUE(p->waitForFinished(120000));
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    delete p;
  }
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  ASSERT_TRUE(
      q.exec(QStringLiteral("SELECT count(*), count(DISTINCT \"ID\"), count(DISTINCT \"姓名\") FROM \"user\"")) &&
      q.next());
  EXPECT_EQ(q.value(0).toInt(), 300);
  EXPECT_EQ(q.value(1).toInt(), 300);
  EXPECT_EQ(q.value(2).toInt(), 300);
}

TEST(ServerStore, MigrateCopiesOnceAndTheServerThenAnswersAsTheFilesDid) {
  TestStore files(StoreKind::Files);
  ASSERT_EQ(runTool({QStringLiteral("score"), QStringLiteral("--save"), QStringLiteral("--data-dir"), files.path()},
                    sheets(40, 7))
                .exitCode,
            0);
  Stats::Table before;
  QString error;
  ASSERT_TRUE(Stats::compute(&before, &error)) << error.toStdString();
  int rows = 0;
  ASSERT_TRUE(CsvExport::write(files.file(QStringLiteral("files.csv")), CsvExport::kAllRecords, {}, &rows, &error));
  const QList<QStringList> found = searches();
  ASSERT_GT(found[2].size(), 5);

  const QString url = TestServer::createDatabase();
  const QStringList migrate{QStringLiteral("migrate"), QStringLiteral("--data-dir"), files.path(),
                            QStringLiteral("--to"), url};
  const ToolRun first = runTool(migrate);
  ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
  EXPECT_TRUE(first.err.contains("已复制 40 条")) << first.err.toStdString();
  const ToolRun second = runTool(migrate);
  ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
  EXPECT_TRUE(second.err.contains("已复制 0 条")) << second.err.toStdString();
  EXPECT_TRUE(second.err.contains("40 条此前已复制")) << second.err.toStdString();
  {
    // Every record's answers went with it, under the server's number, and only once.
    QHash<qint64, QString> kept;
    QSqlQuery f(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
    ASSERT_TRUE(f.exec(QStringLiteral("SELECT \"ID\", \"answers\" FROM \"user_answers\"")));
    while (f.next()) kept.insert(f.value(0).toLongLong(), f.value(1).toString());
    EXPECT_EQ(kept.size(), 40);
    QSqlQuery q(Db::open(url, Db::Kind::Ours));
    ASSERT_TRUE(
        q.exec(QStringLiteral("SELECT o.\"source_id\", a.\"answers\" FROM \"mmpi_origin\" o JOIN "
                              "\"user_answers\" a ON a.\"ID\" = o.\"ID\"")))
        << q.lastError().text().toStdString();
    int rows = 0;
    for (; q.next(); ++rows) EXPECT_EQ(q.value(1).toString(), kept.value(q.value(0).toLongLong()));
    EXPECT_EQ(rows, 40);
  }

  Db::closeAll();
  Server::use(url);
  Stats::Table after;
  ASSERT_TRUE(Stats::compute(&after, &error)) << error.toStdString();
  EXPECT_EQ(after.count, 40);
  EXPECT_EQ(after.mean, before.mean);
  EXPECT_EQ(after.sd, before.sd);
  EXPECT_EQ(searches(), found);
  ASSERT_TRUE(CsvExport::write(files.file(QStringLiteral("server.csv")), CsvExport::kAllRecords, {}, &rows, &error))
      << error.toStdString();
  QFile a(files.file(QStringLiteral("files.csv"))), b(files.file(QStringLiteral("server.csv")));
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());
  Db::closeAll();
  Server::useFiles();
  TestServer::dropDatabase(url);
}

TEST(ServerStore, NormKeyAndLocalSetRowsKeepTheirOrderWhenTheServerMovesThem) {
  TestStore store(StoreKind::Server);
  saveLocalSet(QStringLiteral("第一套"), true, true);
  saveLocalSet(QStringLiteral("第二套"), true, false);
  saveLocalSet(QStringLiteral("第三套"), false, true);
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  const QStringList expected = readInOrder();
  DataSet shipped;
  QString error;
  ASSERT_TRUE(DataFolder::shippedDataSet(&shipped, &error)) << error.toStdString();
  ASSERT_EQ(expected.size(), FactorOrder::kFactors + shipped.key.size() + 3);
  EXPECT_EQ(expected[0], QStringLiteral("%1 %2 %3 %4")
                             .arg(float(shipped.tfen[0].m_female))
                             .arg(float(shipped.tfen[0].sd_male))
                             .arg(float(shipped.chtfen[0].m_female))
                             .arg(float(shipped.chtfen[0].sd_male)));
  EXPECT_EQ(expected.last(), QStringLiteral("第三套"));

  moveFirstRows(db, QStringLiteral("%1.\"mmpi_position\" = (SELECT min(\"mmpi_position\") FROM %1)"));
  // The fixture moved them: read in physical order, the first set now comes last.
  ASSERT_EQ(column(db, QStringLiteral("SELECT \"name\" FROM \"mmpi_local_norm_set\"")).last(),
            QStringLiteral("第一套"));
  EXPECT_EQ(readInOrder(), expected);

  // A database of the first version: no position columns, and rows already moved about. Upgraded at
  // start, in one step, keeping the order the rows had then.
  for (const char* t : {"Tfen", "chTfen", "tab1", "mmpi_local_norm_set"})
    exec(db, QStringLiteral("ALTER TABLE %1 DROP COLUMN \"mmpi_position\"").arg(Db::quoteIdent(QLatin1String(t))));
  exec(db, QStringLiteral("UPDATE mmpi_schema SET version = 1"));
  moveFirstRows(db, QStringLiteral("ctid = (SELECT min(ctid) FROM %1)"));
  const std::pair<const char*, const char*> tables[] = {
      {"Tfen", "m_female, sd_female, m_male, sd_male"},
      {"chTfen", "m_female, sd_female, m_male, sd_male"},
      {"tab1", "type, yes, no"},
      {"mmpi_local_norm_set", "name, definition, created, male, female"}};
  auto rows = [&](const char* table, const char* columns, const char* order) {
    return column(db, QStringLiteral("SELECT concat_ws('|', %1) FROM %2 ORDER BY %3")
                          .arg(QLatin1String(columns), Db::quoteIdent(QLatin1String(table)), QLatin1String(order)));
  };
  QMap<QString, QStringList> physical;
  for (const auto& [table, columns] : tables) physical[QLatin1String(table)] = rows(table, columns, "ctid");
  ASSERT_EQ(physical[QStringLiteral("mmpi_local_norm_set")].size(), 3);
  ASSERT_EQ(physical[QStringLiteral("mmpi_local_norm_set")].first(),
            QStringLiteral("第三套|测试团体|2026-01-01|0|120"));
  db = QSqlDatabase();
  Db::closeAll();
  ASSERT_TRUE(DataFolder::ensure(&error)) << error.toStdString();
  db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  EXPECT_EQ(column(db, QStringLiteral("SELECT max(version) FROM mmpi_schema")),
            QStringList{QString::number(ServerSchema::kVersion)});
  for (const auto& [table, columns] : tables)
    EXPECT_EQ(rows(table, columns, "mmpi_position"), physical[QLatin1String(table)]) << table;
  const QStringList upgraded = readInOrder();
  // New rows come after the numbered ones, and moving rows again changes nothing.
  saveLocalSet(QStringLiteral("第四套"), true, true);
  moveFirstRows(db, QStringLiteral("%1.\"mmpi_position\" = (SELECT min(\"mmpi_position\") FROM %1)"));
  EXPECT_EQ(readInOrder(), upgraded + QStringList{QStringLiteral("第四套")});
}

TEST(ServerStore, MigrateTakesTheSeatsLocalNormSetsAndPaperSheetsAlongOnce) {
  // A server in use already: one record, and a set of its own under a name the seat uses too.
  TestStore server(StoreKind::Server);
  exec(Db::open(server.url(), Db::Kind::Ours), QStringLiteral("INSERT INTO \"user\" (\"姓名\") VALUES ('服务器上的')"));
  saveLocalSet(QStringLiteral("第二套"), true, true, 12, 4);
  Db::closeAll();

  TestStore files(StoreKind::Files);
  ASSERT_EQ(runTool({QStringLiteral("score"), QStringLiteral("--save"), QStringLiteral("--data-dir"), files.path()},
                    sheets(3, 5))
                .exitCode,
            0);
  saveLocalSet(QStringLiteral("第一套"), true, false);
  saveLocalSet(QStringLiteral("第二套"), true, true);
  ASSERT_FALSE(PaperStore::unfinished());  // makes the sheets' tables
  QSqlDatabase seat = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  const QString cells(399, QLatin1Char('1'));
  {
    QSqlQuery q(seat);
    ASSERT_TRUE(
        q.prepare(QStringLiteral("INSERT INTO mmpi_paper (stage, first, first_by, second, settled, record) "
                                 "VALUES (?, ?, '甲', ?, ?, ?)")));
    for (const QVariant& record : {QVariant(3), QVariant()}) {
      q.addBindValue(record.isNull() ? QStringLiteral("first") : QStringLiteral("done"));
      q.addBindValue(cells);
      q.addBindValue(record.isNull() ? QString(399, QLatin1Char('.')) : cells);
      q.addBindValue(record.isNull() ? QVariant() : QVariant(cells));
      q.addBindValue(record);
      ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
  }
  exec(seat, QStringLiteral("INSERT INTO mmpi_paper_difference VALUES (1, 7, '1', '2', '1'), (1, 9, '2', '1', '2')"));
  seat = QSqlDatabase();
  Db::closeAll();
  const QStringList migrate{QStringLiteral("migrate"), QStringLiteral("--data-dir"), files.path(),
                            QStringLiteral("--to"), server.url()};
  QSqlDatabase there = Db::open(server.url(), Db::Kind::Ours);

  // Another set of the same name on the server: the whole run is refused, naming it.
  const ToolRun refused = runTool(migrate);
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_TRUE(refused.err.contains("第二套")) << refused.err.toStdString();
  EXPECT_EQ(column(there, QStringLiteral("SELECT count(*) FROM \"user\"")), QStringList{QStringLiteral("1")});
  EXPECT_TRUE(Db::findTable(there, QStringLiteral("mmpi_origin_paper")).isEmpty());

  exec(there, QStringLiteral("DELETE FROM mmpi_local_norm_row WHERE name = '第二套'"));
  exec(there, QStringLiteral("DELETE FROM mmpi_local_norm_set WHERE name = '第二套'"));
  const ToolRun first = runTool(migrate);
  ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
  EXPECT_TRUE(first.err.contains("本地常模：已复制 2 套，0 套此前已复制。")) << first.err.toStdString();
  EXPECT_TRUE(first.err.contains("答卷录入：已复制 2 份，0 份此前已复制。")) << first.err.toStdString();
  const ToolRun second = runTool(migrate);
  ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
  EXPECT_TRUE(second.err.contains("本地常模：已复制 0 套，2 套此前已复制。")) << second.err.toStdString();
  EXPECT_TRUE(second.err.contains("答卷录入：已复制 0 份，2 份此前已复制。")) << second.err.toStdString();

  // The saved sheet points at its record's number on the server, its differences under its own.
  EXPECT_EQ(column(there, QStringLiteral("SELECT coalesce(p.record::text, '-') || ':' || p.stage || ':' || "
                                         "(SELECT count(*) FROM mmpi_paper_difference d WHERE d.sheet = p.id) FROM "
                                         "mmpi_paper p JOIN mmpi_origin_paper o ON o.id = p.id ORDER BY o.source_id")),
            (QStringList{column(there, QStringLiteral("SELECT \"ID\" FROM mmpi_origin WHERE source_id = 3")).value(0) +
                             QStringLiteral(":done:2"),
                         QStringLiteral("-:first:0")}));
  EXPECT_EQ(column(there, QStringLiteral("SELECT u.\"姓名\" FROM \"user\" u JOIN mmpi_paper p ON p.record = u.\"ID\"")),
            QStringList{QStringLiteral("受试者5002")});
  there = QSqlDatabase();
  Db::closeAll();
  Server::use(server.url());
  QList<LocalNorms::Set> sets;
  QString error;
  ASSERT_TRUE(LocalNorms::list(&sets, &error)) << error.toStdString();
  ASSERT_EQ(sets.size(), 2);
  EXPECT_EQ(sets[0].name, QStringLiteral("第一套"));
  EXPECT_EQ(sets[0].female, 0);
  EXPECT_EQ(sets[1].norms[13].sd_female, 5.0f);
  Db::closeAll();
  Server::useFiles();
}

// The start checks of a server store: its schema version, and for a licensed set the analysis texts
// the folder holds, which the server cannot keep for every workstation.
TEST(ServerStore, AtStartTheSchemaVersionAndTheFoldersAnalysisTextsAreChecked) {
  TestStore store(StoreKind::Server);
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QFile shipped(DataFolder::analysisFile());
  ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
  EXPECT_EQ(Schema::meta(db, ServerSchema::kAnalysisDigestKey), ServerSchema::analysisDigest(shipped.readAll()));
  shipped.close();
  const QByteArray licensedTexts = QStringLiteral("授权的分析文本\n").toUtf8();
  ASSERT_TRUE(Schema::setMeta(db, QStringLiteral("dataset"), QStringLiteral("licensed")));
  ASSERT_TRUE(Schema::setMeta(db, ServerSchema::kAnalysisDigestKey, ServerSchema::analysisDigest(licensedTexts)));
  const QString server = Db::storeName(db);
  db = QSqlDatabase();

  auto putTexts = [&](const QByteArray* texts) {
    QFile::remove(DataFolder::analysisFile());
    if (!texts) return;
    QFile f(DataFolder::analysisFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(*texts);
  };
  const QByteArray demoTexts = QStringLiteral("演示文本\n").toUtf8();
  struct Case {
    const char* what;
    const QByteArray* texts;  // the folder's file `data`; none: absent
    int version;
    const char* told;  // "" when the start goes on
  } cases[] = {
      {"the demonstration texts beside a licensed set", &demoTexts, ServerSchema::kVersion, "不属于同一套数据"},
      {"no texts beside a licensed set", nullptr, ServerSchema::kVersion, "缺少它的分析文本文件 data"},
      {"the set's own texts", &licensedTexts, ServerSchema::kVersion, ""},
      {"a schema of a later version", &licensedTexts, ServerSchema::kVersion + 1, "更新版本"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    putTexts(c.texts);
    exec(Db::open(DataFolder::recordsDb(), Db::Kind::Ours),
         QStringLiteral("UPDATE mmpi_schema SET version = %1").arg(c.version));
    Db::closeAll();
    QString error;
    const bool started = DataFolder::ensure(&error);
    EXPECT_EQ(started, !*c.told) << error.toStdString();
    if (*c.told) {
      EXPECT_TRUE(error.contains(QString::fromUtf8(c.told))) << error.toStdString();
      EXPECT_TRUE(error.contains(server)) << error.toStdString();
    }
    // Never the demonstration texts put in place of the set's own.
    EXPECT_EQ(QFile::exists(DataFolder::analysisFile()), c.texts != nullptr);
  }
}
