// The About box: its lines, "确定" hiding it, and the system-information button with and without a viewer.
#include "gui/extras/FakeMainWindow.h"
#include "gui/extras/SysInfo.h"
#include "gui/extras/frmmmpiAbout.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
// PATH holds only a folder of our own for the life of the object.
struct PrivatePath {
  QTemporaryDir dir;
  // Initialised before the constructor body runs, so it holds the PATH from before the change.
  QByteArray saved = qgetenv("PATH");
  PrivatePath() { qputenv("PATH", dir.path().toLocal8Bit()); }
  // The body runs before dir is destroyed, so PATH stops naming the folder before the folder is
  // removed.
  ~PrivatePath() { qputenv("PATH", saved); }
  // Puts a small script into the private folder and returns its full path, which is what a PATH
  // search should come up with. The tests only compare that path with the recorded one.
  QString addProgram(const QString& name) {
    const QString path = QDir(dir.path()).filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n");
    f.close();
    // Without the execute permission the file would not count as a program in a PATH search.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }
};

struct About : ::testing::Test {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  RecordedDesktop desktop;
  // Runs before the members are destroyed, so windows close and pending events are handled while
  // the recorders still exist. The settings are cleared because tests here write SystemInfoViewer,
  // which would otherwise decide the viewer in the next test.
  void TearDown() override {
    QSettings().clear();
    WindowRegistry::close<frmmmpiAbout>();
    processEvents();
  }
};
}  // namespace

// Follows one window through menu, OK, menu again and Escape. The pointer found first is compared
// each time, which shows that the window is hidden and reused rather than closed and built anew.
TEST_F(About, OpensFromTheMenuAndOkOnlyHidesIt) {
  FakeMainWindow w;
  w.get<QAction>("mnuabout")->trigger();
  auto* about = WindowRegistry::find<frmmmpiAbout>();
  ASSERT_TRUE(about);
  EXPECT_TRUE(about->isVisible());
  EXPECT_FALSE(about->isModal());
  EXPECT_EQ(about->windowTitle(), QStringLiteral("关于 MMPI-399 心理咨询工作台"));
  EXPECT_EQ(about->Label2->text(), QStringLiteral("明尼苏达多相人格测试"));
  EXPECT_EQ(about->Label4->text(), QStringLiteral("网址：https://www.example.com/"));
  EXPECT_EQ(about->Label3->text(), QStringLiteral("邮件：contact@example.com"));
  EXPECT_EQ(about->cmdOK->text(), QStringLiteral("确定"));
  EXPECT_EQ(about->cmdSysInfo->text(), QStringLiteral("系统信息(&S)..."));
  EXPECT_TRUE(about->cmdOK->isDefault());

  QTest::mouseClick(about->cmdOK, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpiAbout>(), about);
  EXPECT_FALSE(about->isVisible());
  w.get<QAction>("mnuabout")->trigger();
  EXPECT_EQ(WindowRegistry::find<frmmmpiAbout>(), about);
  EXPECT_TRUE(about->isVisible());
  // Escape has to behave like the OK button: out of sight, but still registered.
  QTest::keyClick(about, Qt::Key_Escape);
  EXPECT_FALSE(about->isVisible());
  EXPECT_EQ(WindowRegistry::find<frmmmpiAbout>(), about);
}

TEST_F(About, WithNoViewerTheButtonSaysSystemInformationIsUnavailable) {
  // The private folder is still empty, so no viewer can be found whatever the machine has
  // installed.
  PrivatePath path;
  frmmmpiAbout about;
  QTest::mouseClick(about.cmdSysInfo, Qt::LeftButton);
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("此时系统信息不可用")});
  // With no viewer found, nothing is even handed to the desktop.
  EXPECT_TRUE(desktop.programs.isEmpty());

  // A viewer named in the settings that cannot be started says the same.
  QSettings().setValue(QStringLiteral("SystemInfoViewer"), QStringLiteral("/nowhere/sysinfo"));
  // The recorder now reports a failed start. The program is still recorded, so the test can tell
  // "tried and failed" from "never tried", though the user sees the same message.
  desktop.programsStart = false;
  // Drops the message of the first half, so the list compared below holds just the one from this
  // call.
  dialogs.clear();
  about.StartSysInfo();
  EXPECT_EQ(desktop.programs, QStringList{QStringLiteral("/nowhere/sysinfo")});
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("此时系统信息不可用")});
}

TEST_F(About, AViewerIsTakenFromTheSettingsOrFoundOnPath) {
  PrivatePath path;
  const QString monitor = path.addProgram(QStringLiteral("gnome-system-monitor"));
  frmmmpiAbout about;
  about.StartSysInfo();
  EXPECT_EQ(desktop.programs, QStringList{monitor});
  // An earlier viewer of the list wins.
  const QString hardinfo = path.addProgram(QStringLiteral("hardinfo"));
  // Both programs are on PATH now, so the choice depends on the order of the viewer list and not
  // on which was added first.
  about.StartSysInfo();
  EXPECT_EQ(desktop.programs.last(), hardinfo);
  // The setting beats both programs on PATH. The name is passed on as written, although no such
  // file is in the private folder.
  QSettings().setValue(QStringLiteral("SystemInfoViewer"), QStringLiteral("my-viewer"));
  about.StartSysInfo();
  EXPECT_EQ(desktop.programs.last(), QStringLiteral("my-viewer"));
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

// The one version, set by project() in CMakeLists.txt, as the About box, both programs' --version and
// the metainfo show it.
TEST_F(About, ShowsTheProjectVersionAsEverythingElseDoes) {
  QFile cmake(QDir(qEnvironmentVariable("MMPI_SOURCE_DIR")).filePath(QStringLiteral("CMakeLists.txt")));
  ASSERT_TRUE(cmake.open(QIODevice::ReadOnly));
  // Captures the digits and dots after VERSION; a line starting "project(abc VERSION 1.2.3" would
  // give "1.2.3". The checks below all compare with this value, so a new version number needs no
  // change here.
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("project\\(\\S+ VERSION ([0-9.]+)")).match(QString::fromUtf8(cmake.readAll()));
  ASSERT_TRUE(m.hasMatch());
  const QString version = m.captured(1);

  frmmmpiAbout about;
  EXPECT_EQ(about.lblVersion->text(), QStringLiteral("版本 ") + version);
  // The whole output is compared, line end included, so any extra line printed by the tool fails
  // the test.
  EXPECT_EQ(QString::fromUtf8(runTool({QStringLiteral("--version")}).out),
            QStringLiteral("mmpi-tool %1\n").arg(version));
  QProcess program;
  program.start(QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR")).filePath(QStringLiteral("mmpi")),
                {QStringLiteral("--version")});
  // Also false when the program could not be started, so a missing binary stops the test here.
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()), QStringLiteral("mmpi %1\n").arg(version));
  QFile metainfo(QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR"))
                     .filePath(QStringLiteral("packaging/com.example.mmpi399.metainfo.xml")));
  ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
  // The closing quote is part of the search text: without it "1.2" would also match a release
  // "1.2.1".
  EXPECT_TRUE(metainfo.readAll().contains(QStringLiteral("<release version=\"%1\"").arg(version).toUtf8()));
}
