// The command line of mmpi-tool: help and version, faults of the line named with exit 2, the data
// folder that must exist, and init.
#include "MmpiVersion.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/RecordFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {
QString u(const char* text) { return QString::fromUtf8(text); }

// Every file below dir with a digest of its bytes: what a refused command must leave as it was.
QMap<QString, QByteArray> contents(const QString& dir) {
  QMap<QString, QByteArray> files;
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    f.open(QIODevice::ReadOnly);
    files[QDir(dir).relativeFilePath(f.fileName())] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
  }
  return files;
}
}  // namespace

TEST(ToolCommandLine, HelpAndVersionGoToStandardOutput) {
  const ToolRun general = runTool({QStringLiteral("--help")});
  EXPECT_EQ(general.exitCode, 0);
  EXPECT_TRUE(general.err.isEmpty());
  const QString text = QString::fromUtf8(general.out);
  for (const char* part : {"score", "stats", "import-data", "report", "export", "init", "migrate", "--data-dir",
                           "--database", "退出码", "0  全部完成", "1  有输入被拒绝", "2  命令行有误"})
    EXPECT_TRUE(text.contains(u(part))) << part;
  EXPECT_EQ(runTool({QStringLiteral("-h")}).out, general.out);

  for (const QStringList& line :
       {QStringList{QStringLiteral("--version")}, QStringList{QStringLiteral("stats"), QStringLiteral("--version")}}) {
    const ToolRun version = runTool(line);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QByteArray("mmpi-tool ") + kMmpiVersion + '\n');
  }

  // Each command's own help, before any data folder is looked at.
  for (const char* command : {"score", "stats", "import-data", "report", "export", "init", "migrate"}) {
    const ToolRun run = runTool(
        {u(command), QStringLiteral("--help"), QStringLiteral("--data-dir"), QStringLiteral("/nonexistent/folder")});
    EXPECT_EQ(run.exitCode, 0) << command;
    EXPECT_TRUE(run.err.isEmpty()) << command;
    EXPECT_TRUE(QString::fromUtf8(run.out).startsWith(u("用法: mmpi-tool ") + u(command))) << command;
  }
  EXPECT_TRUE(QString::fromUtf8(runTool({QStringLiteral("score"), QStringLiteral("-h")}).out).contains(u("--save")));
  EXPECT_TRUE(
      QString::fromUtf8(runTool({QStringLiteral("report"), QStringLiteral("--help")}).out).contains(u("--out 文件夹")));
}

TEST(ToolCommandLine, FaultsOfTheLineAreNamedWithExitTwo) {
  TestDataFolder folder;
  Db::closeAll();
  const QString d = folder.path();
  struct Case {
    QStringList line;
    const char* named;  // what standard error must contain
  };
  const Case cases[] = {
      {{}, "用法"},
      {{QStringLiteral("--data-dir"), d}, "缺少命令"},
      {{QStringLiteral("bogus")}, "未知命令 bogus"},
      {{QStringLiteral("--bogus")}, "未知选项：--bogus"},
      {{QStringLiteral("score"), QStringLiteral("--bogus"), QStringLiteral("--data-dir"), d}, "未知选项：--bogus"},
      {{QStringLiteral("score"), QStringLiteral("-bogus"), QStringLiteral("--data-dir"), d}, "-bogus"},
      {{QStringLiteral("stats"), QStringLiteral("--save"), QStringLiteral("--data-dir"), d}, "未知选项：--save"},
      {{QStringLiteral("stats"), QStringLiteral("--data-dir")}, "--data-dir 后面缺少文件夹"},
      {{QStringLiteral("score"), QStringLiteral("--save=yes"), QStringLiteral("--data-dir"), d}, "选项 --save 不带值"},
      {{QStringLiteral("stats"), QStringLiteral("extra"), QStringLiteral("--data-dir"), d}, "多余的参数：extra"},
      {{QStringLiteral("score"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("--data-dir"), d},
       "只能给一个答卷文件"},
      {{QStringLiteral("import-data"), QStringLiteral("--data-dir"), d}, "缺少数据文件夹"},
      {{QStringLiteral("report"), QStringLiteral("--id"), QStringLiteral("x"), QStringLiteral("--pdf"),
        QStringLiteral("a.pdf"), QStringLiteral("--data-dir"), d},
       "--id 应是记录的序号"},
      {{QStringLiteral("report"), QStringLiteral("--all"), QStringLiteral("--data-dir"), d}, "--all 只与 --out"},
      {{QStringLiteral("export"), QStringLiteral("--data-dir"), d}, "--csv"},
      {{QStringLiteral("export"), QStringLiteral("--csv")}, "--csv 后面缺少文件"},
      {{QStringLiteral("init")}, "缺少要建立的文件夹"},
      {{QStringLiteral("init"), QStringLiteral("x"), QStringLiteral("--data-dir"), d}, "不用 --data-dir"},
      {{QStringLiteral("migrate"), QStringLiteral("--data-dir"), d}, "缺少 --to"},
      {{QStringLiteral("migrate"), QStringLiteral("--to")}, "--to 后面缺少连接地址"},
      {{QStringLiteral("migrate"), QStringLiteral("--to"), d, QStringLiteral("--data-dir"), d},
       "应以 postgresql:// 开头"},
      {{QStringLiteral("migrate"), QStringLiteral("extra"), QStringLiteral("--to"),
        QStringLiteral("postgresql://a@b/c"), QStringLiteral("--data-dir"), d},
       "多余的参数：extra"},
      {{QStringLiteral("stats"), QStringLiteral("--database"), QStringLiteral("mysql://a@b/c"),
        QStringLiteral("--data-dir"), d},
       "应以 postgresql:// 开头"},
      // A URL refused names its fault, never the password written in it.
      {{QStringLiteral("--database"), QStringLiteral("postgresql://counsel:secret@db:port/mmpi"),
        QStringLiteral("stats"), QStringLiteral("--data-dir"), d},
       "数据库连接设置有误"},
  };
  const QMap<QString, QByteArray> before = contents(d);
  for (const Case& c : cases) {
    const ToolRun run = runTool(c.line);
    const QString line = c.line.join(QLatin1Char(' '));
    EXPECT_EQ(run.exitCode, 2) << line.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << line.toStdString();
    EXPECT_TRUE(QString::fromUtf8(run.err).contains(u(c.named))) << line.toStdString() << "\n" << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("secret")) << run.err.toStdString();
  }
  EXPECT_EQ(contents(d), before);
}

TEST(ToolCommandLine, DataDirBeforeOrAfterTheCommand) {
  TestDataFolder folder;
  Db::closeAll();
  const ToolRun before = runTool({QStringLiteral("--data-dir"), folder.path(), QStringLiteral("stats")});
  const ToolRun after = runTool({QStringLiteral("stats"), QStringLiteral("--data-dir"), folder.path()});
  const ToolRun joined = runTool({QStringLiteral("stats"), QStringLiteral("--data-dir=") + folder.path()});
  const ToolRun byEnvironment =
      runToolWith({QStringLiteral("MMPI_DATA_DIR=") + folder.path()}, {QStringLiteral("stats")});
  EXPECT_EQ(before.exitCode, 0) << before.err.toStdString();
  EXPECT_TRUE(before.out.startsWith(u("样本总数").toUtf8()));
  for (const ToolRun* r : {&after, &joined, &byEnvironment}) {
    EXPECT_EQ(r->exitCode, 0);
    EXPECT_EQ(r->out, before.out);
  }
}

TEST(ToolCommandLine, NamedDataFolderMustExistAndHoldRecords) {
  QTemporaryDir parent;
  const QString missing = QDir(parent.path()).filePath(QStringLiteral("typo-folder"));
  const QString empty = QDir(parent.path()).filePath(QStringLiteral("empty"));
  ASSERT_TRUE(QDir().mkpath(empty));
  struct Case {
    QStringList environment, line;
    QString named;
    const char* why;
  };
  const Case cases[] = {
      {{}, {QStringLiteral("stats"), QStringLiteral("--data-dir"), missing}, missing, "不存在"},
      {{},
       {QStringLiteral("--data-dir"), missing, QStringLiteral("score"), QStringLiteral("--save")},
       missing,
       "不存在"},
      {{},
       {QStringLiteral("export"), QStringLiteral("--csv"), QDir(parent.path()).filePath(QStringLiteral("a.csv")),
        QStringLiteral("--data-dir"), empty},
       empty,
       "testdb.db"},
      {{QStringLiteral("MMPI_DATA_DIR=") + missing}, {QStringLiteral("stats")}, missing, "不存在"},
  };
  for (const Case& c : cases) {
    const ToolRun run = runToolWith(c.environment, c.line, QByteArray(10, '\n'));
    const std::string line = c.line.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(run.exitCode, 1) << line;
    EXPECT_TRUE(run.out.isEmpty()) << line;
    const QString err = QString::fromUtf8(run.err);
    EXPECT_TRUE(err.contains(QDir::toNativeSeparators(c.named)) && err.contains(u(c.why))) << line << "\n"
                                                                                           << run.err.toStdString();
    EXPECT_TRUE(err.contains(u("mmpi-tool init"))) << line;
  }
  EXPECT_FALSE(QFileInfo::exists(missing));
  EXPECT_TRUE(QDir(empty).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(QDir(parent.path()).filePath(QStringLiteral("a.csv"))));
}

TEST(ToolCommandLine, ImportDataNamesAMissingFolder) {
  TestDataFolder folder;
  Db::closeAll();
  const QMap<QString, QByteArray> before = contents(folder.path());
  const QString missing = QDir(folder.path()).filePath(QStringLiteral("no-such-set"));
  const ToolRun run = runTool({QStringLiteral("import-data"), missing, QStringLiteral("--data-dir"), folder.path()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(run.err).contains(QDir::toNativeSeparators(missing) + u(" 不存在")))
      << run.err.toStdString();
  EXPECT_EQ(contents(folder.path()), before);
}

TEST(ToolCommandLine, InitSetsUpANewFolderAndRefusesAnyOther) {
  QTemporaryDir parent;
  const QString fresh = QDir(parent.path()).filePath(QStringLiteral("new/clinic"));
  ToolRun run = runTool({QStringLiteral("init"), fresh});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(run.err).contains(QDir::toNativeSeparators(fresh)));
  for (const char* name : {"testdb.db", "db2.db", "data"})
    EXPECT_TRUE(QFileInfo::exists(QDir(fresh).filePath(u(name))));
  // Nothing of the work beside it is left over.
  EXPECT_EQ(QDir(QFileInfo(fresh).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("clinic")});
  run = runTool({QStringLiteral("stats"), QStringLiteral("--data-dir"), fresh});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.startsWith(u("样本总数:\t0例").toUtf8()));

  // An empty folder is taken; a data folder or a folder with anything in it is left as it was.
  const QString empty = QDir(parent.path()).filePath(QStringLiteral("empty"));
  ASSERT_TRUE(QDir().mkpath(empty));
  EXPECT_EQ(runTool({QStringLiteral("init"), empty}).exitCode, 0);
  EXPECT_TRUE(QFileInfo::exists(QDir(empty).filePath(QStringLiteral("testdb.db"))));

  const QString other = QDir(parent.path()).filePath(QStringLiteral("other"));
  ASSERT_TRUE(QDir().mkpath(other));
  QFile note(QDir(other).filePath(QStringLiteral("note.txt")));
  ASSERT_TRUE(note.open(QIODevice::WriteOnly));
  note.write("mine");
  note.close();
  struct Case {
    QString dir;
    const char* why;
  };
  for (const Case& c : {Case{fresh, "已是数据文件夹"}, Case{other, "不是空文件夹"}}) {
    const QMap<QString, QByteArray> before = contents(c.dir);
    run = runTool({QStringLiteral("init"), c.dir});
    EXPECT_EQ(run.exitCode, 1) << c.why;
    EXPECT_TRUE(QString::fromUtf8(run.err).contains(u(c.why))) << run.err.toStdString();
    EXPECT_EQ(contents(c.dir), before) << c.why;
  }
}

// Standard output on a full device: every command (help included) fails with exit 1 and says so once,
// as score does; nothing is taken for done.
TEST(ToolCommandLine, OutputThatCannotBeWrittenFailsTheCommand) {
  TestDataFolder folder;
  addRecord({{QStringLiteral("姓名"), QStringLiteral("甲")},
             {QStringLiteral("性别"), QStringLiteral("男")},
             {QStringLiteral("测试日期"), QStringLiteral("2026-11-02")}});
  Db::closeAll();
  const QString d = folder.path();
  const QStringList lines[] = {
      {QStringLiteral("--help")},
      {QStringLiteral("--version")},
      {QStringLiteral("stats"), QStringLiteral("--help")},
      {QStringLiteral("stats"), QStringLiteral("--data-dir"), d},
      {QStringLiteral("audit"), QStringLiteral("--data-dir"), d},
      {QStringLiteral("group"), QStringLiteral("--from"), QStringLiteral("2026-11-01"), QStringLiteral("--to"),
       QStringLiteral("2026-11-30"), QStringLiteral("--data-dir"), d},
      {QStringLiteral("group"), QStringLiteral("--screen"), QStringLiteral("--threshold"), QStringLiteral("1"),
       QStringLiteral("--from"), QStringLiteral("2026-11-01"), QStringLiteral("--to"), QStringLiteral("2026-11-30"),
       QStringLiteral("--data-dir"), d},
      {QStringLiteral("score"), QStringLiteral("--data-dir"), d},
  };
  for (const QStringList& line : lines) {
    QProcess p;
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR")).filePath(QStringLiteral("mmpi-tool")), line);
    p.write(u("男\t").toUtf8() + QByteArray(399, '1') + '\n');
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const std::string shown = line.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << shown;
    EXPECT_EQ(p.exitCode(), 1) << shown << "\n" << err.toStdString();
    EXPECT_EQ(err.count(u("写出结果时出错。")), 1) << shown << "\n" << err.toStdString();
  }
}

// Data goes to standard output, every message to standard error: a command that writes a file says so
// on standard error and leaves standard output empty.
TEST(ToolCommandLine, MessagesGoToStandardErrorOnly) {
  TestDataFolder folder;
  const qlonglong id = addRecord({{QStringLiteral("姓名"), QStringLiteral("甲")},
                                  {QStringLiteral("性别"), QStringLiteral("男")},
                                  {QStringLiteral("测试日期"), QStringLiteral("2026-11-02")}});
  Db::closeAll();
  QTemporaryDir out;
  const QString d = folder.path();
  auto at = [&out](const char* name) { return QDir(out.path()).filePath(u(name)); };
  const QStringList range{QStringLiteral("--from"),     QStringLiteral("2026-11-01"), QStringLiteral("--to"),
                          QStringLiteral("2026-11-30"), QStringLiteral("--data-dir"), d};
  struct Case {
    QStringList line;
    const char* said;
  };
  const Case cases[] = {
      {{QStringLiteral("init"), at("new")}, "已建立数据文件夹"},
      {{QStringLiteral("export"), QStringLiteral("--csv"), at("a.csv"), QStringLiteral("--data-dir"), d},
       "已导出 1 条"},
      {{QStringLiteral("report"), QStringLiteral("--id"), QString::number(id), QStringLiteral("--pdf"), at("r.pdf"),
        QStringLiteral("--data-dir"), d},
       "已生成 1 份报告"},
      {{QStringLiteral("report"), QStringLiteral("--all"), QStringLiteral("--out"), at("all"),
        QStringLiteral("--data-dir"), d},
       "已生成 1 份报告"},
      {QStringList{QStringLiteral("group"), QStringLiteral("--screen"), QStringLiteral("--csv"), at("s.csv")} + range,
       "列入预警名单"},
      {QStringList{QStringLiteral("group"), QStringLiteral("--report"), QStringLiteral("--pdf"), at("g.pdf")} + range,
       "团体报告"},
  };
  for (const Case& c : cases) {
    const ToolRun run = runTool(c.line);
    const std::string shown = c.line.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(run.exitCode, 0) << shown << "\n" << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << shown << "\n" << run.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(run.err).contains(u(c.said))) << shown << "\n" << run.err.toStdString();
  }
}
