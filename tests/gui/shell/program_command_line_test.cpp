// The desktop program's command line: help, version and faults of the line answered without any
// display, and the options it honours taken before the first window.
#include "MmpiVersion.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {
QString u(const char* text) { return QString::fromUtf8(text); }

struct ProgramRun {
  int exitCode = -1;  // -1: crashed or did not finish
  QString out, err;
};

// The program with no display at all: neither DISPLAY nor WAYLAND_DISPLAY nor QT_QPA_PLATFORM.
ProgramRun program(const QStringList& arguments, const QString& standardOutput = {}) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
  p.setProcessEnvironment(env);
  if (!standardOutput.isEmpty()) p.setStandardOutputFile(standardOutput);
  p.start(QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR")).filePath(QStringLiteral("mmpi")), arguments);
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return {};
  }
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}
}  // namespace

TEST(ProgramCommandLine, HelpVersionAndFaultsNeedNoDisplay) {
  const ProgramRun help = program({QStringLiteral("--help")});
  EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
  for (const char* part : {"用法: mmpi", "--data-dir", "--database", "--workstation", "MMPI_DATA_DIR",
                           "MMPI_DATABASE_URL", "MMPI_WORKSTATION", "--version", "mmpi-tool"})
    EXPECT_TRUE(help.out.contains(u(part))) << part;
  EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
  EXPECT_EQ(program({QStringLiteral("-h")}).out, help.out);

  const ProgramRun version = program({QStringLiteral("--version")});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, QStringLiteral("mmpi %1\n").arg(QLatin1String(kMmpiVersion)));

  struct Case {
    QStringList line;
    const char* named;
  };
  const Case cases[] = {
      {{QStringLiteral("--bogus")}, "未知选项：--bogus"},
      {{QStringLiteral("-x")}, "未知选项：-x"},
      {{QStringLiteral("--data-dir")}, "--data-dir"},
      {{QStringLiteral("--data-dir=")}, "--data-dir 后面应写文件夹"},
      {{QStringLiteral("--database"), QStringLiteral("mysql://a@b/c")}, "postgresql://"},
      {{QStringLiteral("--workstation"), QStringLiteral(" ")}, "--workstation 后面应写名称"},
      {{QStringLiteral("some-file")}, "程序不接受参数：some-file"},
      {{QStringLiteral("--version=3")}, "--version"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = program(c.line);
    const std::string shown = c.line.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(run.exitCode, 2) << shown << "\n" << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << shown;
    EXPECT_TRUE(run.err.contains(u(c.named)) && run.err.contains(u("mmpi --help"))) << shown << "\n"
                                                                                    << run.err.toStdString();
  }

  for (const char* line : {"--help", "--version"}) {
    const ProgramRun full = program({QString::fromLatin1(line)}, QStringLiteral("/dev/full"));
    EXPECT_EQ(full.exitCode, 1) << line;
    EXPECT_TRUE(full.err.contains(u("写出结果时出错。"))) << line;
  }
}

// --data-dir names the folder the program fills and works on (with a screen, here an offscreen one;
// Qt's own -platform passes through to the application).
TEST(ProgramCommandLine, TheDataFolderOptionIsHonoured) {
  QTemporaryDir home;
  const QString folder = QDir(home.path()).filePath(QStringLiteral("clinic"));
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "MMPI_DATA_DIR"})
    env.remove(QString::fromLatin1(name));
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home.path()).filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home.path()).filePath(QStringLiteral("share")));
  const QString runtime = QDir(home.path()).filePath(QStringLiteral("runtime"));
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  p.setProcessEnvironment(env);
  p.start(QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR")).filePath(QStringLiteral("mmpi")),
          {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--data-dir"), folder});
  ASSERT_TRUE(p.waitForStarted());
  const QString records = QDir(folder).filePath(QStringLiteral("testdb.db"));
  for (int i = 0; i < 600 && !QFileInfo::exists(records) && p.state() == QProcess::Running; ++i) QThread::msleep(100);
  EXPECT_TRUE(QFileInfo::exists(records)) << p.readAllStandardError().toStdString();
  EXPECT_FALSE(QFileInfo::exists(QDir(home.path()).filePath(QStringLiteral("share/mmpi399/mmpi399/testdb.db"))));
  p.kill();
  p.waitForFinished();
}
