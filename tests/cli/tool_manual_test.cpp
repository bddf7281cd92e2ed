// The manual page of mmpi-tool names every command and option the tool itself lists, and every exit code
// it gives.
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

TEST(ToolManual, NamesEveryCommandOptionAndExitCode) {
  QFile page(QDir(qEnvironmentVariable("MMPI_SOURCE_DIR")).filePath(QStringLiteral("packaging/mmpi-tool.1.in")));
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QString manual = QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
  TestDataFolder folder;

  // The commands, from the tool's own list; each command's options, from its usage on a wrong call.
  const ToolRun help = runTool({QStringLiteral("--help")});
  ASSERT_EQ(help.exitCode, 0);
  QStringList commands;
  const QRegularExpression commandLine(QStringLiteral("^  ([a-z][a-z-]+)\\s"), QRegularExpression::MultilineOption);
  for (const QRegularExpressionMatch& m : commandLine.globalMatch(QString::fromUtf8(help.out + help.err)))
    commands << m.captured(1);
  ASSERT_GE(commands.size(), 5);
  QSet<int> exitCodes{help.exitCode};
  QSet<QString> options;
  const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
  auto collect = [&](const QByteArray& text) {
    for (const QRegularExpressionMatch& m : option.globalMatch(QString::fromUtf8(text))) options << m.captured(0);
  };
  collect(help.out + help.err);
  for (const QString& command : commands) {
    SCOPED_TRACE(command.toStdString());
    // A command the page describes stands at the start of a bold line of its own.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\.B[RI]? \"?%1\\b").arg(command), QRegularExpression::MultilineOption)
            .match(manual)
            .hasMatch());
    const ToolRun wrong = runTool({command, QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--x-none"),
                                   QStringLiteral("--x-other")});
    EXPECT_EQ(wrong.exitCode, 2);
    exitCodes << wrong.exitCode;
    collect(wrong.err);
  }
  options.remove(QStringLiteral("--x-none"));
  options.remove(QStringLiteral("--x-other"));
  for (const QString& o : options) EXPECT_TRUE(manual.contains(o)) << o.toStdString();

  // A faulty answer sheet fails the run.
  exitCodes << runTool({QStringLiteral("score"), QStringLiteral("--data-dir"), folder.path()}, "男\t12\n").exitCode;
  const QString status = manual.mid(manual.indexOf(QStringLiteral(".SH EXIT STATUS")));
  for (const int code : exitCodes) EXPECT_TRUE(status.contains(QStringLiteral("\n.B %1\n").arg(code))) << code;
  EXPECT_EQ(exitCodes, (QSet<int>{0, 1, 2}));
}

// The program's page names every option mmpi --help lists, the environment it reads, the files it keeps
// and the web page it may serve; the tool's page names where the database URL falls back to and the
// local T-scores of score.
TEST(ToolManual, ProgramPageNamesItsOptionsEnvironmentFilesAndPort) {
  auto page = [](const char* name) {
    QFile f(QDir(qEnvironmentVariable("MMPI_SOURCE_DIR")).filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
  };
  const QString program = page("packaging/mmpi.1.in");
  QProcess p;
  p.start(QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR")).filePath(QStringLiteral("mmpi")),
          {QStringLiteral("--help")});
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0);
  const QString help = QString::fromUtf8(p.readAllStandardOutput());
  QSet<QString> options;
  static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*"));
  for (const QRegularExpressionMatch& m : option.globalMatch(help)) options << m.captured(0);
  EXPECT_GE(options.size(), 5);
  for (const QString& o : options) EXPECT_TRUE(program.contains(o)) << o.toStdString();
  const QString environment = program.mid(program.indexOf(QStringLiteral(".SH ENVIRONMENT")));
  for (const char* name : {"MMPI_DATA_DIR", "MMPI_DATABASE_URL", "MMPI_WORKSTATION"})
    EXPECT_TRUE(environment.contains(QStringLiteral(".B %1\n").arg(QLatin1String(name)))) << name;
  const QString files = program.mid(program.indexOf(QStringLiteral(".SH FILES")));
  for (const char* name : {"mmpi399.conf", "sitting-cert.pem", "testdb.db"})
    EXPECT_TRUE(files.left(files.indexOf(QStringLiteral(".SH "), 4)).contains(QLatin1String(name))) << name;
  EXPECT_TRUE(program.contains(QStringLiteral("8399")) && program.contains(QStringLiteral("SittingPort")));

  const QString tool = page("packaging/mmpi-tool.1.in");
  const QString url = tool.mid(tool.indexOf(QStringLiteral(".B MMPI_DATABASE_URL")));
  EXPECT_TRUE(url.left(url.indexOf(QStringLiteral(".TP"))).contains(QStringLiteral("Database/Url")));
  EXPECT_TRUE(tool.contains(QStringLiteral(".BR t_local")));
  const ToolRun restore = runTool({QStringLiteral("restore"), QStringLiteral("--help")});
  EXPECT_TRUE(
      restore.out.startsWith(QStringLiteral("用法: mmpi-tool restore 备份文件夹 [--passphrase-file 文件]\n").toUtf8()))
      << restore.out.toStdString();
}
