// Every web and mail command of the main window, recorded by the desktop recorder.
#include "gui/extras/FakeMainWindow.h"
#include "gui/extras/MainWindowExtras.h"
#include "gui/extras/frmmmpiHelp.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QSettings>
#include <QTest>

namespace {
struct Case {
  const char* control;
  // True for a menu action, which is triggered; false for a widget, which gets a mouse click.
  bool action;
  const char* url;
};

// Works out the kind of widget by lookup: asking for a QPushButton gives null when the name
// belongs to a label, and the last branch then clicks the label. The name must belong to one of
// these three kinds.
void press(FakeMainWindow& w, const Case& c) {
  if (c.action) {
    w.get<QAction>(c.control)->trigger();
  } else if (auto* b = w.get<QPushButton>(c.control)) {
    QTest::mouseClick(b, Qt::LeftButton);
  } else {
    QTest::mouseClick(w.get<QLabel>(c.control), Qt::LeftButton);
  }
}

struct Links : ::testing::Test {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  RecordedDesktop desktop;
  // Clears the addresses a test may have stored, and closes the help window, which Command28 opens
  // along with the forum.
  void TearDown() override {
    QSettings().clear();
    WindowRegistry::close<frmmmpiHelp>();
    processEvents();
  }
};
}  // namespace

TEST_F(Links, EveryLinkOpensItsAddress) {
  FakeMainWindow w;
  const Case cases[] = {
      {"Command23", false, "https://www.example.com/"},
      {"Command30", false, "https://www.example.com/"},
      {"Image2", false, "https://www.example.com/"},
      {"Label3", false, "https://www.example.com/"},
      {"Label2", false, "https://www.example.org/"},
      {"mnuwww", true, "https://www.example.com/software/"},
      {"Command26", false, "https://www.example.com/upgrade/"},
      {"mnurenew", true, "https://www.example.com/upgrade/"},
      {"Command28", false, "https://www.example.com/forum/"},
      {"Command29", false, "mailto:contact@example.com"},
      {"mnuemail", true, "mailto:contact@example.com"},
      {"Label4", false, "mailto:contact@example.com"},
  };
  for (const Case& c : cases) {
    // Emptied for each command, so the size check means exactly one address per press and a
    // failure names the right control.
    desktop.urls.clear();
    press(w, c);
    // Has to stop the test on a wrong count, because the next line reads the first element.
    ASSERT_EQ(desktop.urls.size(), 1) << c.control;
    EXPECT_EQ(desktop.urls[0].toString(), QLatin1String(c.url)) << c.control;
  }
  EXPECT_TRUE(desktop.programs.isEmpty());
}

TEST_F(Links, TheUpgradeCommandsSayWhereToLookBeforeThePageOpens) {
  FakeMainWindow w;
  // The address stays empty because press() uses just the name and the kind.
  for (const Case& c : {Case{"Command26", false, ""}, Case{"mnurenew", true, ""}}) {
    desktop.urls.clear();
    dialogs.clear();
    // Starts at -1 so that a callback that never ran differs from one that ran and saw 0
    // addresses.
    qsizetype urlsWhenShown = -1;
    // Runs at the moment the box is shown and notes how many addresses had been opened by then.
    dialogs.onCall = [&](const Dialogs::Recorder::Call&) { urlsWhenShown = desktop.urls.size(); };
    press(w, c);
    ASSERT_EQ(dialogs.calls.size(), 1) << c.control;
    EXPECT_EQ(dialogs.calls[0].title, QStringLiteral("提示"));
    EXPECT_EQ(dialogs.calls[0].text, QStringLiteral("欢迎访问本站网站，了解心理测评系列软件的最新升级信息！"));
    EXPECT_EQ(urlsWhenShown, 0) << "the page opens after the box is closed";
    EXPECT_EQ(desktop.urls.size(), 1);
  }
  // The callback refers to a variable of the loop body that no longer exists, so it must not be
  // called again.
  dialogs.onCall = nullptr;
}

TEST_F(Links, AddressesComeFromTheSettingsFile) {
  QSettings s;
  s.setValue(QStringLiteral("HomePageUrl"), QStringLiteral("https://home.example.net/"));
  s.setValue(QStringLiteral("ContactMailAddress"), QStringLiteral("desk@example.net"));
  s.setValue(QStringLiteral("UpgradeMessage"), QStringLiteral("请查看新版本。"));
  // Written out before the window is built, because the window fills in Text1 while it is being
  // constructed.
  s.sync();
  FakeMainWindow w;
  EXPECT_EQ(w.get<QLineEdit>("Text1")->text(), QStringLiteral("https://home.example.net/"));
  QTest::mouseClick(w.get("Command23"), Qt::LeftButton);
  QTest::mouseClick(w.get("Command29"), Qt::LeftButton);
  QTest::mouseClick(w.get("Command26"), Qt::LeftButton);
  // Command26 adds the third address, but its page is not set here, so only its message is checked
  // below.
  ASSERT_EQ(desktop.urls.size(), 3);
  EXPECT_EQ(desktop.urls[0].toString(), QStringLiteral("https://home.example.net/"));
  // The setting holds the bare address; "mailto:" is added when the link is opened.
  EXPECT_EQ(desktop.urls[1].toString(), QStringLiteral("mailto:desk@example.net"));
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("请查看新版本。")});
}

TEST_F(Links, AClickThatEndsOutsideTheLabelOpensNothing) {
  FakeMainWindow w;
  auto* label = w.get<QLabel>("Label3");
  QTest::mousePress(label, Qt::LeftButton);
  // The position is relative to the label, so (-5, -5) lies just outside its top left corner.
  QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(-5, -5));
  // A right click inside the label must not open the page either.
  QTest::mouseClick(label, Qt::RightButton);
  EXPECT_TRUE(desktop.urls.isEmpty());
}
