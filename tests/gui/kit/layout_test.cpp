// Proportional layout: ratios survive a resize there and back, menus and timers keep their slots,
// centring on a small screen, and each window keeps its own list.
#include "gui/kit/Layout.h"
#include "gui/shell/Frmmmpimain.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cmath>

namespace {
// A main window with a menu, a timer and an action before and between its controls.
struct Fixture : QMainWindow {
  QPushButton *first, *inFrame, *last;
  QGroupBox* frame;
  // The order of construction matters: timers, menus and actions are mixed in among the buttons,
  // so a layout that pairs slots with widgets only, or loses count at a timer, gives a later
  // button the wrong rectangle. `inFrame` sits in the group box, so its geometry is relative to
  // the frame, not to the window.
  Fixture() {
    auto* client = new QWidget(this);
    setCentralWidget(client);
    QMenu* m = menuBar()->addMenu(QStringLiteral("系统文件"));
    m->addAction(QStringLiteral("开始测试"));
    m->addMenu(QStringLiteral("背景音乐"))->addAction(QStringLiteral("播   放"));
    new QTimer(this);
    first = new QPushButton(QStringLiteral("开  始"), client);
    first->setGeometry(10, 20, 100, 30);
    frame = new QGroupBox(QStringLiteral("控制中心"), client);
    frame->setGeometry(200, 40, 180, 200);
    new QTimer(frame);
    inFrame = new QPushButton(QStringLiteral("开始测试"), frame);
    inFrame->setGeometry(20, 30, 80, 40);
    new QTimer(client);
    last = new QPushButton(QStringLiteral("退  出"), client);
    last->setGeometry(300, 260, 60, 30);
    // The size every factor below is measured from: 800 x 900 is then exactly 2 across and 3 down.
    resize(400, 300);
  }
};

// The expected rectangle, with each of the four numbers scaled and rounded on its own: (10, 20,
// 100, 30) by 2 and 3 gives (20, 60, 200, 90).
QRect scaled(const QRect& r, double fx, double fy) {
  return QRect(int(std::lround(r.left() * fx)), int(std::lround(r.top() * fy)), int(std::lround(r.width() * fx)),
               int(std::lround(r.height() * fy)));
}

// Allows one pixel of difference for each number, since the layout may round a fraction the other
// way than scaled() does.
void expectNear(const QRect& got, const QRect& want, const char* what) {
  EXPECT_NEAR(got.left(), want.left(), 1) << what;
  EXPECT_NEAR(got.top(), want.top(), 1) << what;
  EXPECT_NEAR(got.width(), want.width(), 1) << what;
  EXPECT_NEAR(got.height(), want.height(), 1) << what;
}
}  // namespace

TEST(Layout, SlotsOfMenusAndTimersKeepEveryControlInPlace) {
  Fixture w;
  LayoutList list;
  // Captured at the design size and never again in this test; both ApplyLayout calls work from
  // this one list.
  CaptureLayout(list, &w);
  const QList<QObject*> controls = layoutControls(&w);
  // Slots are paired with controls by index alone, so the two lists must be equally long and in
  // the same order.
  ASSERT_EQ(list.size(), controls.size());
  int timers = 0, actions = 0;
  for (int i = 0; i < controls.size(); ++i) {
    if (qobject_cast<QTimer*>(controls[i])) ++timers;
    if (qobject_cast<QAction*>(controls[i])) ++actions;
    EXPECT_EQ(list[i].set, placedByHand(controls[i])) << i;
  }
  // One timer each on the window, the frame and the client. The actions are only bounded from
  // below, because menus bring actions of their own.
  EXPECT_EQ(timers, 3);
  EXPECT_GE(actions, 2);
  // The menu bar and the central widget have slots but are left unset: QMainWindow places them
  // itself.
  EXPECT_FALSE(list[controls.indexOf(w.menuBar())].set);
  EXPECT_FALSE(list[controls.indexOf(w.centralWidget())].set);

  const QRect a = w.first->geometry(), b = w.inFrame->geometry(), c = w.last->geometry(), f = w.frame->geometry();
  w.resize(800, 900);
  ApplyLayout(list, &w);
  expectNear(w.first->geometry(), scaled(a, 2, 3), "first");
  expectNear(w.frame->geometry(), scaled(f, 2, 3), "frame");
  expectNear(w.inFrame->geometry(), scaled(b, 2, 3), "in frame");
  expectNear(w.last->geometry(), scaled(c, 2, 3), "last");
  EXPECT_EQ(w.menuBar()->parentWidget(), &w);

  // Exact equality this time, not expectNear: the geometry is computed from the captured list and
  // not from the enlarged controls, so no rounding builds up on the way there and back.
  w.resize(400, 300);
  ApplyLayout(list, &w);
  EXPECT_EQ(w.first->geometry(), a);
  EXPECT_EQ(w.inFrame->geometry(), b);
  EXPECT_EQ(w.last->geometry(), c);
}

TEST(Layout, ShorterListAndUnknownControlsAreSkipped) {
  Fixture w;
  LayoutList list;
  CaptureLayout(list, &w);
  const QRect before = w.last->geometry();
  list.resize(layoutControls(&w).indexOf(w.last));  // no slot for `last` and what follows it
  // Created after the capture, so no slot was ever made for it.
  auto* extra = new QPushButton(w.centralWidget());
  extra->setGeometry(1, 2, 3, 4);
  w.resize(800, 600);
  ApplyLayout(list, &w);
  EXPECT_EQ(w.last->geometry(), before);
  EXPECT_EQ(extra->geometry(), QRect(1, 2, 3, 4));
  // Controls that still have a slot go on scaling: 800/400 and 600/300 are both 2, so (10, 20,
  // 100, 30) doubles.
  EXPECT_EQ(w.first->geometry(), QRect(20, 40, 200, 60));
}

TEST(Layout, MainWindowScalesToMaximisedAndBack) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  Frmmmpimain w;
  const QSize design = w.size();
  const QList<QObject*> controls = layoutControls(&w);
  // The design geometry of each control placed by hand, taken before the window is shown. The cast
  // to QWidget relies on placedByHand() being true for widgets only.
  QHash<QObject*, QRect> before;
  for (QObject* o : controls)  // the banner copies are placed by the banner itself
    if (placedByHand(o) && o != static_cast<QObject*>(w.Label6[0]) && o != static_cast<QObject*>(w.Label6[1]))
      before.insert(o, static_cast<QWidget*>(o)->geometry());
  EXPECT_EQ(before.value(w.Frame1), twipsRect(7920, 120, 3975, 7335));
  EXPECT_EQ(before.value(w.Command14), twipsRect(2760, 360, 750, 400));

  w.show();
  processEvents();
  // ApplyLayout is not called here: the window has to rescale its controls itself when it is
  // resized. Multiplying before dividing keeps the loss at an odd height to half a pixel.
  w.resize(design.width() * 2, design.height() * 3 / 2);
  for (auto it = before.cbegin(); it != before.cend(); ++it)
    expectNear(static_cast<QWidget*>(it.key())->geometry(), scaled(it.value(), 2, 1.5),
               qPrintable(it.key()->objectName()));

  w.showMaximized();
  processEvents();
  // The maximised size depends on the screen, so the factors are read from the window instead of
  // being fixed.
  const QSize max = w.size();
  const double fx = double(max.width()) / design.width(), fy = double(max.height()) / design.height();
  for (auto it = before.cbegin(); it != before.cend(); ++it)
    expectNear(static_cast<QWidget*>(it.key())->geometry(), scaled(it.value(), fx, fy),
               qPrintable(it.key()->objectName()));

  w.showNormal();
  // The normal size to return to is the enlarged one set above, hence the explicit resize to the
  // design size.
  w.resize(design);
  processEvents();
  for (auto it = before.cbegin(); it != before.cend(); ++it)
    expectNear(static_cast<QWidget*>(it.key())->geometry(), it.value(), qPrintable(it.key()->objectName()));
}

TEST(Layout, CenterFormOnASmallerScreenGoesNegative) {
  QWidget w;
  const QRect screen = w.screen()->geometry();
  w.resize(screen.width() + 200, screen.height() + 100);
  CenterForm(&w);
  // Half of the excess hangs over on each side: 200 too wide gives -100, 100 too high gives -50,
  // both counted from the screen's own origin.
  EXPECT_EQ(w.pos(), QPoint(screen.x() - 100, screen.y() - 50));

  w.resize(screen.width() - 200, screen.height() - 100);
  CenterForm(&w);
  EXPECT_EQ(w.pos(), QPoint(screen.x() + 100, screen.y() + 50));
}

TEST(Layout, TwoWindowsKeepTheirOwnLists) {
  Fixture one, two;
  one.show();
  two.show();
  two.resize(500, 500);
  LayoutList a, b;
  // The lists are taken at different window sizes, 400 x 300 and 500 x 500, with the same control
  // geometry, so their ratios differ and a shared list would show.
  CaptureLayout(a, &one);
  CaptureLayout(b, &two);
  const QRect twoLast = two.last->geometry();
  const float ratio = b[layoutControls(&two).indexOf(two.last)].left;

  one.resize(1200, 900);
  ApplyLayout(a, &one);
  // 1200/400 and 900/300 are both 3, which turns (300, 260, 60, 30) into this.
  EXPECT_EQ(one.last->geometry(), QRect(900, 780, 180, 90));
  EXPECT_EQ(two.last->geometry(), twoLast);
  EXPECT_EQ(b[layoutControls(&two).indexOf(two.last)].left, ratio);

  two.resize(1000, 1000);
  ApplyLayout(b, &two);
  // The factor is 2 here, from 500 to 1000, because this list was captured at 500 x 500.
  EXPECT_EQ(two.last->geometry(), QRect(600, 520, 120, 60));
  EXPECT_EQ(one.last->geometry(), QRect(900, 780, 180, 90));
}
