// The splash window: the main window is loaded before it shows, and it counts exactly 100 ticks.
#include "core/base/Clock.h"
#include "core/rights/Retention.h"
#include "core/scoring/ScaleNames.h"
#include "core/session/TestSession.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/records/frmmmpiRetentionDue.h"
#include "gui/shell/Frmmmpimain.h"
#include "gui/shell/frmmmpisplash.h"
#include "support/SubjectFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

TEST(Splash, MainWindowLoadedFirstThenShownAfterExactly100Ticks) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  frmmmpisplash splash;
  QPointer<Frmmmpimain> main = splash.mainWindow();
  ASSERT_TRUE(main);
  EXPECT_EQ(WindowRegistry::mainWindow(), main.data());
  EXPECT_EQ(scale_names().size(), 14);
  EXPECT_FALSE(main->isVisible());
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(splash.size(), QSize(twips(5655), twips(3390)));
  EXPECT_EQ(splash.ProgressBar1->minimum(), 0);
  EXPECT_EQ(splash.ProgressBar1->maximum(), 200);
  EXPECT_TRUE(splash.ProgressBar1->isHidden());
  EXPECT_EQ(splash.Timer1->interval(), 10);
  EXPECT_TRUE(splash.Timer1->isActive());

  splash.Timer1->stop();  // the test drives the ticks
  splash.show();
  int counted = 0;
  while (!main->isVisible() && counted < 1000) {
    const int before = splash.ProgressBar1->value();
    splash.Timer1_Timer();
    if (splash.ProgressBar1->value() == before + 2) ++counted;
    if (main->isVisible()) break;
    EXPECT_TRUE(splash.isVisible()) << counted;
  }
  EXPECT_EQ(counted, 100);
  EXPECT_EQ(splash.ProgressBar1->value(), 200);
  EXPECT_TRUE(main->isVisible());
  EXPECT_TRUE(main->windowState() & Qt::WindowMaximized);
  EXPECT_FALSE(splash.isVisible());
  EXPECT_FALSE(splash.Timer1->isActive());
  delete main.data();
}

TEST(Splash, TheRealTimerShowsTheMainWindow) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  frmmmpisplash splash;
  QPointer<Frmmmpimain> main = splash.mainWindow();
  splash.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return main && main->isVisible(); }, 10000));
  EXPECT_FALSE(splash.isVisible());
  delete main.data();
}

// At the start the administrator first sees the records past the retention policy; the question about
// a test cut off comes once that window has closed, not on top of it.
TEST(Splash, TheRecordsPastTheRetentionPolicyComeBeforeTheCutOffTest) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  Clock::setToday({2026, 6, 1});
  storeSubject(QStringLiteral("旧记录"), QStringLiteral("男"), QStringLiteral("40"), QStringLiteral("2020.01.01"),
               QStringLiteral("宁波市"));
  Retention::setPolicy({1, Retention::Action::Pseudonymise});
  CurrentTestRecord cut;
  cut.name = QStringLiteral("孙五");
  cut.sex = QStringLiteral("男");
  ASSERT_TRUE(TestSession::begin(cut));
  frmmmpisplash splash;
  QPointer<Frmmmpimain> main = splash.mainWindow();
  splash.show();
  ASSERT_TRUE(QTest::qWaitFor([] { return WindowRegistry::find<frmmmpiRetentionDue>() != nullptr; }, 10000));
  processEvents();
  EXPECT_TRUE(dialogs.calls.isEmpty()) << "nothing asked while the list is up";
  WindowRegistry::find<frmmmpiRetentionDue>()->Command2->click();
  processEvents();
  ASSERT_EQ(dialogs.calls.size(), 1);
  EXPECT_EQ(dialogs.calls[0].title, QStringLiteral("继续上次未完成的测试"));
  TestSession::end();
  Retention::setPolicy({});
  Clock::setToday({});
  delete main.data();
}
