// The hold of a lock over the program's other windows, on real widgets: out of sight while it holds,
// back as they were when it goes; a dialog waited on is minimised, not answered; a lock over a lock.
// (The hold against the window manager is tried on a real X server: tests/x11.)
#include "gui/kit/LockHold.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDialog>

TEST(LockHold, OtherWindowsGoOutOfSightAndComeBackAsTheyWere) {
  QWidget main, records;
  main.setWindowState(Qt::WindowMaximized);
  main.show();
  records.setGeometry(40, 50, 300, 200);
  records.show();
  QDialog asking(&records);  // a question its caller waits for
  asking.open();
  processEvents();
  const QRect recordsAt = records.geometry();

  QWidget item;  // the subject's locked test
  auto* itemHold = new LockHold(&item);
  item.show();
  processEvents();
  EXPECT_TRUE(itemHold->holding());
  EXPECT_FALSE(main.isVisible());
  EXPECT_FALSE(records.isVisible());
  EXPECT_TRUE(asking.isVisible());  // not answered: out of sight
  EXPECT_TRUE(asking.isMinimized());
  // A window the program opens meanwhile goes out of sight as well.
  QWidget late;
  late.show();
  processEvents();
  EXPECT_FALSE(late.isVisible());

  // The idle lock over the locked test: the test waits under it, and holds again once it goes.
  QWidget idle;
  auto* idleHold = new LockHold(&idle);
  idle.show();
  processEvents();
  EXPECT_TRUE(idleHold->holding());
  EXPECT_FALSE(itemHold->holding());
  EXPECT_FALSE(item.isVisible());
  idle.hide();
  processEvents();
  EXPECT_TRUE(item.isVisible());
  EXPECT_TRUE(itemHold->holding());
  EXPECT_FALSE(main.isVisible());

  // Given up while still on screen (the report opening on the way out): everything is back.
  itemHold->setWanted(false);
  processEvents();
  EXPECT_TRUE(item.isVisible());
  for (QWidget* w : {&main, &records, &late}) EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(main.isMaximized());
  EXPECT_EQ(records.geometry(), recordsAt);
  EXPECT_FALSE(asking.isMinimized());
  EXPECT_TRUE(asking.isVisible());
  item.hide();
  asking.reject();
}
