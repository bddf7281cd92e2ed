// The window registry: one window per class, brought to the front when open, built afresh after closing.
#include "gui/kit/WindowRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
// Counts constructions over the whole test program, so a test that reads it resets it first.
int g_loads = 0;
struct Counted : QWidget {
  Counted() { ++g_loads; }
};
}  // namespace

TEST(WindowRegistry, OpenTwiceGivesOneWindowAndReopeningLoadsAgain) {
  g_loads = 0;
  Counted* first = WindowRegistry::open<Counted>();
  Counted* again = WindowRegistry::open<Counted>();
  EXPECT_EQ(first, again);
  EXPECT_EQ(g_loads, 1);
  EXPECT_EQ(WindowRegistry::find<Counted>(), first);
  EXPECT_TRUE(first->isVisible());

  first->close();
  // Lets anything the close left queued, such as a deferred deletion, run before the registry is
  // asked.
  processEvents();
  EXPECT_EQ(WindowRegistry::find<Counted>(), nullptr);
  Counted* fresh = WindowRegistry::open<Counted>();
  // The counter proves the rebuild; comparing pointers would not, since a new window may get the
  // old one's address.
  EXPECT_EQ(g_loads, 2);
  EXPECT_EQ(WindowRegistry::find<Counted>(), fresh);

  WindowRegistry::close<Counted>();
  processEvents();
  EXPECT_EQ(WindowRegistry::find<Counted>(), nullptr);
}

TEST(WindowRegistry, OpeningAMinimisedWindowRestoresIt) {
  Counted* w = WindowRegistry::open<Counted>();
  w->showMinimized();
  processEvents();
  EXPECT_EQ(WindowRegistry::open<Counted>(), w);
  // Opening must undo the minimised state as well as return the same window.
  EXPECT_FALSE(w->isMinimized());
  WindowRegistry::close<Counted>();
  processEvents();
}
