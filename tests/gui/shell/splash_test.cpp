// The splash window: the main window is loaded before it shows, and it counts exactly 100 ticks.
#include "gui/shell/Frmmmpimain.h"
#include "core/scoring/ScaleNames.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/shell/frmmmpisplash.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QProgressBar>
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
