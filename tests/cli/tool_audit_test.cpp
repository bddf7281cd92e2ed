// The tool's audited commands each leave their row, and mmpi-tool audit prints the trail (TestServer for
// migrate).
#include "core/audit/Audit.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Server.h"
#include "core/transfer/BackupRestore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {
// The lines of mmpi-tool audit, each split at its tabs; the heading line first.
QList<QStringList> auditLines(const QString& folder, const QStringList& more = {}) {
  const ToolRun run = runTool(QStringList{QStringLiteral("audit"), QStringLiteral("--data-dir"), folder} + more);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  QList<QStringList> out;
  for (const QString& line : QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    out << line.split(QLatin1Char('\t'));
  return out;
}
}  // namespace

TEST(ToolAudit, EachCommandLeavesItsRowAndTheTrailPrintsTabSeparated) {
  TestDataFolder folder;
  {
    QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO user (姓名, 性别, 年龄, 测试日期, L, F, K) VALUES ('周一', '女', "
                                        "30, '2026-12-2%1', 4, 12, 13)")
                             .arg(i)));
  }
  QTemporaryDir out;
  QString backup, error;
  ASSERT_TRUE(BackupRestore::backup(out.path(), &backup, &error)) << error.toStdString();
  Db::closeAll();
  const QString licensed = QDir(out.path()).filePath(QStringLiteral("licensed"));
  QDir().mkpath(licensed);
  for (const char* n : {"items.tsv", "key.tsv", "tfen.tsv", "chtfen.tsv", "data"})
    QFile::copy((DataFolder::shippedFile(QStringLiteral("data")) + QLatin1Char('/')) + QLatin1String(n),
                QDir(licensed).filePath(QLatin1String(n)));
  const auto file = [&](const char* name) { return QDir(out.path()).filePath(QLatin1String(name)); };
  struct Case {
    QStringList args;
    const char* action;
    const char* records;
    QString detail;
  };
  const Case cases[] = {
      {{QStringLiteral("export"), QStringLiteral("--csv"), file("all.csv")}, "导出", "1-3", file("all.csv")},
      {{QStringLiteral("report"), QStringLiteral("--id"), QStringLiteral("2"), QStringLiteral("--pdf"), file("2.pdf")},
       "报告存为PDF",
       "2",
       file("2.pdf")},
      {{QStringLiteral("report"), QStringLiteral("--all"), QStringLiteral("--out"), file("reports")},
       "报告存为PDF",
       "1-3",
       QStringLiteral("3 份报告写到文件夹 ") + file("reports")},
      {{QStringLiteral("report"), QStringLiteral("--compare"), QStringLiteral("1,3"), QStringLiteral("--pdf"),
        file("cmp.pdf")},
       "报告存为PDF",
       "1,3",
       file("cmp.pdf")},
      {{QStringLiteral("group"), QStringLiteral("--from"), QStringLiteral("2026-12-01"), QStringLiteral("--to"),
        QStringLiteral("2026-12-31"), QStringLiteral("--screen"), QStringLiteral("--csv"), file("screen.csv")},
       "导出",
       "",
       file("screen.csv")},
      {{QStringLiteral("import-data"), licensed}, "导入数据集", "", licensed},
      {{QStringLiteral("restore"), backup}, "恢复", "", backup},
  };
  int rows = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    const ToolRun run = runTool(c.args + QStringList{QStringLiteral("--data-dir"), folder.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QStringList> lines = auditLines(folder.path());
    ASSERT_EQ(lines.size(), ++rows + 1);
    EXPECT_EQ(lines.first(), (QStringList{QStringLiteral("序号"), QStringLiteral("时间"), QStringLiteral("操作员"),
                                          QStringLiteral("工作站"), QStringLiteral("操作"), QStringLiteral("记录编号"),
                                          QStringLiteral("说明")}));
    const QStringList& row = lines.last();
    ASSERT_EQ(row.size(), 7);
    EXPECT_EQ(row[2], Audit::systemUser() + QStringLiteral("（系统用户）"));
    EXPECT_EQ(row[3], Server::workstation());
    EXPECT_EQ(row[4], QString::fromUtf8(c.action));
    EXPECT_EQ(row[5], QLatin1String(c.records));
    EXPECT_TRUE(row[6].contains(QDir::toNativeSeparators(c.detail))) << row[6].toStdString();
  }
  // The restore kept the trail written since the backup.
  EXPECT_EQ(auditLines(folder.path()).size(), int(std::size(cases)) + 1);
  const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
  const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
  EXPECT_EQ(auditLines(folder.path(), {QStringLiteral("--since"), tomorrow}).size(), 1);
  EXPECT_EQ(auditLines(folder.path(), {QStringLiteral("--until"), yesterday}).size(), 1);
  EXPECT_EQ(
      auditLines(folder.path(), {QStringLiteral("--since"), yesterday, QStringLiteral("--until"), tomorrow}).size(),
      int(std::size(cases)) + 1);
  for (const QStringList& wrong :
       {QStringList{QStringLiteral("--since"), QStringLiteral("2024-02-30")},
        QStringList{QStringLiteral("--until"), QStringLiteral("昨天")},
        QStringList{QStringLiteral("--since"), tomorrow, QStringLiteral("--until"), yesterday},
        QStringList{QStringLiteral("extra")}}) {
    const ToolRun run =
        runTool(QStringList{QStringLiteral("audit"), QStringLiteral("--data-dir"), folder.path()} + wrong);
    EXPECT_EQ(run.exitCode, 2) << wrong.join(QLatin1Char(' ')).toStdString();
  }
}

// A migration that fails leaves a new server as empty as it was (its set-up commits with the records
// or not at all), and the trail says the run did not finish; the next run sets the server up and
// copies everything.
TEST(ToolAudit, AFailedMigrateLeavesTheServerEmptyAndTheTrailSaysItDidNotFinish) {
  TestDataFolder folder;
  {
    QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
    for (const char* age : {"30", "abc", "41"})
      ASSERT_TRUE(q.exec(
          QStringLiteral("INSERT INTO user (姓名, 性别, 年龄) VALUES ('郑三', '女', '%1')").arg(QLatin1String(age))));
  }
  Db::closeAll();
  const QString url = TestServer::createDatabase();
  const QStringList migrate{QStringLiteral("migrate"), QStringLiteral("--data-dir"), folder.path(),
                            QStringLiteral("--to"), url};
  ToolRun run = runTool(migrate);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(run.err).contains(QStringLiteral("不能存入服务器"))) << run.err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(run.err).contains(QStringLiteral("也没有建立数据表"))) << run.err.toStdString();
  {
    QSqlQuery q(Db::open(url, Db::Kind::Foreign));
    ASSERT_TRUE(q.exec(QStringLiteral(
                    "SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema()")) &&
                q.next());
    EXPECT_EQ(q.value(0).toInt(), 0) << "no table of a run that failed";
  }
  Db::closeAll();
  QList<QStringList> lines = auditLines(folder.path());
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[1][6].contains(QStringLiteral("其后没有“迁移完成”一行即未完成"))) << lines[1][6].toStdString();
  EXPECT_TRUE(lines[2][6].startsWith(QStringLiteral("mmpi-tool migrate 未完成："))) << lines[2][6].toStdString();

  {
    QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE user SET 年龄 = 35 WHERE 年龄 = 'abc'")));
  }
  Db::closeAll();
  run = runTool(migrate);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(run.err).contains(QStringLiteral("是新的数据库：已建立数据表")))
      << run.err.toStdString();
  lines = auditLines(folder.path());
  ASSERT_EQ(lines.size(), 5);
  EXPECT_TRUE(lines[4][6].startsWith(QStringLiteral("mmpi-tool migrate 迁移完成：已复制 3 条")))
      << lines[4][6].toStdString();
  Db::closeAll();
  TestServer::dropDatabase(url);
}

TEST(ToolAudit, MigrateNamesEveryRecordOfTheSeatAndAnExportThatCannotBeOnTheTrailIsNotWritten) {
  TestDataFolder folder;
  {
    QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
    for (int i = 0; i < 4; ++i)
      ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO user (姓名, 性别) VALUES ('吴二', '男')")));
    ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM user WHERE ID = 2")));
  }
  Db::closeAll();
  const QString url = TestServer::createDatabase();
  ToolRun run =
      runTool({QStringLiteral("migrate"), QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--to"), url});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  QList<QStringList> lines = auditLines(folder.path());
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[1][4], QStringLiteral("导出"));
  EXPECT_EQ(lines[1][5], QStringLiteral("1,3-4"));
  EXPECT_TRUE(lines[1][6].contains(Server::parse(url)->display())) << lines[1][6].toStdString();
  EXPECT_TRUE(lines[2][6].startsWith(QStringLiteral("mmpi-tool migrate 迁移完成：已复制 3 条")))
      << lines[2][6].toStdString();
  // The server's own trail is apart from the seat's.
  run = runTool(
      {QStringLiteral("audit"), QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--database"), url});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(QString::fromUtf8(run.out).count(QLatin1Char('\n')), 1);
  TestServer::dropDatabase(url);

  {
    QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
    ASSERT_TRUE(
        q.exec(QStringLiteral("CREATE TRIGGER \"full\" BEFORE INSERT ON \"mmpi_audit\" BEGIN SELECT "
                              "RAISE(ABORT, 'database or disk is full'); END")));
  }
  Db::closeAll();
  const QString csv = folder.file(QStringLiteral("x.csv"));
  run = runTool({QStringLiteral("export"), QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--csv"), csv});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(run.err).startsWith(QStringLiteral("未能写入审计记录，没有导出。")))
      << run.err.toStdString();
  EXPECT_FALSE(QFile::exists(csv));
  run = runTool({QStringLiteral("report"), QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--all"),
                 QStringLiteral("--out"), folder.file(QStringLiteral("r"))});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(QDir(folder.file(QStringLiteral("r"))).isEmpty());
}

// An export that could not be written is on the trail as not finished, after the row that named it.
TEST(ToolAudit, AnExportThatFailsIsOnTheTrailAsNotFinished) {
  TestDataFolder folder;
  const QString nowhere = folder.file(QStringLiteral("没有这个文件夹/名单.csv"));
  const QStringList commands[] = {
      {QStringLiteral("export"), QStringLiteral("--csv"), nowhere},
      {QStringLiteral("group"), QStringLiteral("--from"), QStringLiteral("2000-01-01"), QStringLiteral("--to"),
       QStringLiteral("2099-12-31"), QStringLiteral("--screen"), QStringLiteral("--csv"), nowhere},
  };
  for (const QStringList& c : commands) {
    SCOPED_TRACE(c.join(u' ').toStdString());
    const ToolRun run = runTool(c + QStringList{QStringLiteral("--data-dir"), folder.path()});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    const QList<QStringList> lines = auditLines(folder.path());
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[lines.size() - 2][6].contains(QDir::toNativeSeparators(nowhere)))
        << lines[lines.size() - 2][6].toStdString();
    EXPECT_TRUE(lines.last()[6].contains(QStringLiteral("未完成"))) << lines.last()[6].toStdString();
  }
}
