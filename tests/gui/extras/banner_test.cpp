// The scrolling banner: its tick on an 800-pixel window, parking, and the restart after a resize.
#include "gui/extras/Banner.h"
#include "gui/extras/FakeMainWindow.h"
#include "gui/extras/MainWindowExtras.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
int ticksUntil(Banner& b, float w, const std::function<bool(const Banner&)>& done, int limit = 100000) {
  for (int n = 1; n <= limit; ++n) {
    BannerTick(b, w);
    if (done(b)) return n;
  }
  return -1;
}
}  // namespace

TEST(Banner, SecondCopyStartsWhenTheFirstPassesTwoThirdsOf800) {
  // Right end of copy 0 after n ticks: 800 + 300 - 2n; 533.33 is passed first at n = 284 (532).
  Banner b;
  b[0].width = b[1].width = 300;
  RestartBanner(b, 800);
  EXPECT_EQ(ticksUntil(b, 800, [](const Banner& x) { return x[1].moving; }), 284);
  EXPECT_FLOAT_EQ(b[0].left, 800 - 2 * 284);
  EXPECT_FLOAT_EQ(b[1].left, 800);  // started, but steps only from the next tick
  BannerTick(b, 800);
  EXPECT_FLOAT_EQ(b[1].left, 798);

  // A right end exactly on the mark counts as passed: 800 + w - 2n equals 800 / 1.5 at n = 200.
  Banner exact;
  exact[0].width = 800.0f / 1.5f - 400.0f;
  exact[1].width = 100;
  RestartBanner(exact, 800);
  EXPECT_EQ(ticksUntil(exact, 800, [](const Banner& x) { return x[1].moving; }), 200);
}

TEST(Banner, ACopyParksOnlyOnceItsRightEndIsLeftOfZero) {
  Banner b;
  b[0].width = 100;
  b[1].width = 2000;  // copy 1 stays right of the mark, so nothing restarts copy 0
  RestartBanner(b, 800);
  // Right end 900 - 2n reaches 0 at n = 450: still moving; left of 0 at 451 (-2); parked at 452.
  for (int n = 0; n < 450; ++n) BannerTick(b, 800);
  EXPECT_FLOAT_EQ(b[0].left + b[0].width, 0);
  EXPECT_TRUE(b[0].moving);
  BannerTick(b, 800);
  EXPECT_FLOAT_EQ(b[0].left + b[0].width, -2);
  EXPECT_TRUE(b[0].moving);
  BannerTick(b, 800);
  EXPECT_FLOAT_EQ(b[0].left, 800);
  EXPECT_FALSE(b[0].moving);
}

TEST(Banner, TheTwoCopiesFollowEachOtherForever) {
  Banner b;
  b[0].width = b[1].width = 1200;  // longer than the window
  RestartBanner(b, 800);
  int restartsOfCopy0 = 0;
  bool wasMoving = true;
  for (int n = 0; n < 20000; ++n) {
    BannerTick(b, 800);
    if (b[0].moving && !wasMoving) ++restartsOfCopy0;
    wasMoving = b[0].moving;
    ASSERT_TRUE(b[0].moving || b[1].moving) << "tick " << n;
  }
  EXPECT_GT(restartsOfCopy0, 5);
}

TEST(Banner, TheMainWindowsLabelsMoveAndRestartAtTheNewEdgeAfterAResize) {
  TestDataFolder folder;
  FakeMainWindow w(800);
  MainWindowExtras* e = MainWindowExtras::of(&w);
  ASSERT_TRUE(e);
  EXPECT_EQ(w.Label6[0]->x(), 800);
  EXPECT_EQ(w.Label6[1]->x(), 800);
  for (int n = 0; n < 10; ++n) e->bannerTick();
  EXPECT_EQ(w.Label6[0]->x(), 780);
  EXPECT_EQ(w.Label6[1]->x(), 800);
  EXPECT_EQ(w.Label6[0]->property("tag").toString(), QStringLiteral("1"));
  EXPECT_EQ(w.Label6[1]->property("tag").toString(), QStringLiteral("0"));

  w.client->resize(1024, 600);
  mainWindowResized(&w);
  EXPECT_EQ(w.Label6[0]->x(), 1024);
  EXPECT_EQ(w.Label6[1]->x(), 1024);
  EXPECT_TRUE(e->banner()[0].moving);
  EXPECT_FALSE(e->banner()[1].moving);
  e->bannerTick();
  EXPECT_EQ(w.Label6[0]->x(), 1022);
  EXPECT_EQ(w.Label6[1]->x(), 1024);

  // The 20 ms timer drives it.
  auto* timer = w.findChild<QTimer*>(QStringLiteral("Timer2"));
  ASSERT_TRUE(timer);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 20);
}
