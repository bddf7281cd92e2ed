// The manual page of mmpi-tool names every command and option the tool itself lists, and every exit code
// it gives.
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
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
