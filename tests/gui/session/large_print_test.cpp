// Large print and high contrast of the windows a subject sees, on a 1024 × 768 screen.
#include "core/base/AccessSettings.h"
#include "core/base/Settings.h"
#include "gui/kit/HighContrast.h"
#include "gui/kit/Layout.h"
#include "gui/kit/OperatorGate.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/session/Commands.h"
#include "gui/session/frmmmpi1.h"
#include "gui/session/frmmmpi3.h"
#include "gui/session/frmmmpi4.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>

using AccessSettings::Print;

namespace {
struct LargePrint : ::testing::Test {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  void SetUp() override { QSettings().clear(); }
  void TearDown() override {
    for (QWidget* t : QApplication::topLevelWidgets()) t->close();
    processEvents();
    QSettings().clear();
  }
  static frmmmpi1* open() {
    openItemWindow();
    frmmmpi1* w = WindowRegistry::find<frmmmpi1>();
    if (w) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    processEvents();
    return w;
  }
};
}  // namespace

TEST_F(LargePrint, EverySizeKeepsEveryControlOnTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  ASSERT_EQ(screen, QRect(0, 0, 1024, 768));  // the screen this test is given
  const QSize design(twips(7410), twips(5115));
  const struct {
    Print print;
    QSize client;  // expected client size; empty for the whole screen
  } cases[] = {
      {Print::Design, design},
      {Print::Large, design * 1.5},
      {Print::Larger, design * 2},
      {Print::FullScreen, {}},
  };
  double lastPoint = 0;
  for (const auto& c : cases) {
    AccessSettings::setItemPrint(c.print);
    frmmmpi1* w = open();
    ASSERT_NE(w, nullptr);
    const QString name = QString::number(int(c.print));
    if (c.client.isEmpty()) {
      EXPECT_TRUE(w->isFullScreen());
      EXPECT_EQ(w->geometry(), screen);
    } else {
      EXPECT_EQ(w->size(), c.client) << name.toStdString();
    }
    EXPECT_TRUE(screen.contains(w->frameGeometry())) << name.toStdString();
    for (QWidget* control : w->findChildren<QWidget*>()) {
      if (!control->isVisible()) continue;
      const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
      EXPECT_TRUE(screen.contains(onScreen)) << control->objectName().toStdString() << " at " << name.toStdString();
      EXPECT_TRUE(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(onScreen))
          << control->objectName().toStdString() << " at " << name.toStdString();
    }
    // Text, buttons and the answer display grow with the window.
    const double point = w->Command1->font().pointSizeF();
    EXPECT_GT(point, lastPoint) << name.toStdString();
    lastPoint = point;
    EXPECT_GE(w->Label1[1]->font().pointSizeF(), 12 * w->width() / double(design.width()) - 0.01);
    w->close();
    processEvents();
  }
}

// Locked, the window covers the screen at every print; the text of the item, the answer and the
// buttons still grows with the print chosen, and the controls stay inside the window.
TEST_F(LargePrint, TheLockedWindowGrowsWithThePrintToo) {
  Settings::setText(Settings::Key::SubjectLock, QStringLiteral("true"));
  OperatorGate::setCheck([](QWidget*, const QString&) { return true; });  // leaving needs the password
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  double last = 0;
  QImage lastLook;
  for (Print print : {Print::Design, Print::Large, Print::Larger, Print::FullScreen}) {
    const std::string name = std::to_string(int(print));
    AccessSettings::setItemPrint(print);
    frmmmpi1* w = open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->locked());
    EXPECT_EQ(w->geometry(), screen) << name;
    for (QWidget* text : std::initializer_list<QWidget*>{w->Label1[1], w->Label1[2], w->Command1, w->Command6}) {
      EXPECT_GT(text->font().pointSizeF(), last - 1e-9) << name << " " << text->objectName().toStdString();
      EXPECT_TRUE(QRect(QPoint(0, 0), w->size()).contains(QRect(text->mapTo(w, QPoint(0, 0)), text->size())))
          << name << " " << text->objectName().toStdString();
    }
    EXPECT_GT(w->Command1->font().pointSizeF(), last) << name;
    last = w->Command1->font().pointSizeF();
    const QImage look = w->grab().toImage();
    EXPECT_NE(look, lastLook) << name;  // no two prints look alike
    lastLook = look;
    w->close();
    processEvents();
    ASSERT_EQ(WindowRegistry::find<frmmmpi1>(), nullptr) << name;
  }
  OperatorGate::setCheck(nullptr);
  Settings::setText(Settings::Key::SubjectLock, {});
}

TEST_F(LargePrint, HighContrastIsDarkOnWhiteAtLeastSevenToOne) {
  // The design colours stay the default.
  {
    frmmmpi1* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Label1[2]->palette().color(QPalette::WindowText), QColor(255, 0, 255));
    EXPECT_LT(HighContrast::ratio(QColor(255, 0, 255), QColor(0xE0, 0xE0, 0xE0)), 7);
    w->close();
    processEvents();
  }
  AccessSettings::setHighContrast(true);
  EXPECT_NEAR(HighContrast::ratio(Qt::black, Qt::white), 21, 1e-9);
  frmmmpi3 instructions;
  frmmmpi4 data;
  frmmmpi1* items = open();
  ASSERT_NE(items, nullptr);
  for (QWidget* window : std::initializer_list<QWidget*>{&instructions, &data, items}) {
    int checked = 0;
    for (QWidget* w : window->findChildren<QWidget*>()) {
      const QPalette p = w->palette();
      auto check = [&](QPalette::ColorRole text, QPalette::ColorRole back) {
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
          EXPECT_GE(HighContrast::ratio(p.color(g, text), p.color(g, back)), 7)
              << window->objectName().toStdString() << "/" << w->objectName().toStdString();
        ++checked;
      };
      if (qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w)) check(QPalette::WindowText, QPalette::Window);
      if (qobject_cast<QAbstractButton*>(w)) check(QPalette::ButtonText, QPalette::Button);
      if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)) check(QPalette::Text, QPalette::Base);
    }
    EXPECT_GT(checked, 4) << window->objectName().toStdString();
  }
}

// What the eye gets, not the palette: the disabled 确定 of the instructions drawn on the screen, its
// darkest text pixel against the button's face (the commonest colour inside its frame), at least 7:1.
TEST_F(LargePrint, HighContrastDisabledTextMeetsSevenToOneAsDrawn) {
  AccessSettings::setHighContrast(true);
  frmmmpi3 instructions;
  instructions.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&instructions));
  ASSERT_FALSE(instructions.Command1->isEnabled());
  for (QPushButton* button : {instructions.Command1, instructions.Command2}) {
    const QImage drawn = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect inside = drawn.rect().adjusted(4, 4, -4, -4);  // clear of the frame
    QHash<QRgb, int> seen;
    QColor darkest = Qt::white;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      for (int x = inside.left(); x <= inside.right(); ++x) {
        const QColor c = drawn.pixelColor(x, y);
        ++seen[c.rgb()];
        if (c.lightnessF() < darkest.lightnessF()) darkest = c;
      }
    QRgb face = 0;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
      if (it.value() > seen.value(face)) face = it.key();
    EXPECT_GE(HighContrast::ratio(darkest, QColor(face)), 7)
        << button->objectName().toStdString() << ": text " << darkest.name().toStdString() << " on "
        << QColor(face).name().toStdString();
  }
}
