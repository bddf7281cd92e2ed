// The extras on the real main window: what its load handling sets up, a resize, and its commands.
#include "gui/extras/BackgroundMusic.h"
#include "gui/extras/MainWindowExtras.h"
#include "gui/extras/frmmmpiAbout.h"
#include "gui/extras/frmmmpiHelp.h"
#include "gui/extras/frmmmpiVcd.h"
#include "gui/shell/Frmmmpimain.h"
#include "gui/kit/WindowRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
// A music device that makes no sound: it notes each command with its file name and reports
// success. The list belongs to the test and must outlive the device.
struct Closes : MusicDevice {
  QStringList* commands;
  explicit Closes(QStringList* c) : commands(c) {}
  // The comma operator drops the result of append() and returns true.
  bool play(const QString& p) override { return commands->append(QStringLiteral("play ") + p), true; }
  bool pause(const QString& p) override { return commands->append(QStringLiteral("pause ") + p), true; }
  bool close(const QString& p) override { return commands->append(QStringLiteral("close ") + p), true; }
  // True for every path, so to the caller a piece never comes to its end.
  bool isPlaying(const QString&) const override { return true; }
};

struct OnTheMainWindow : ::testing::Test {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  RecordedDesktop desktop;
  // Closes the windows the commands may have opened; they are registered apart from the main
  // window and would otherwise still be found in the next test.
  void TearDown() override {
    WindowRegistry::close<frmmmpiHelp>();
    WindowRegistry::close<frmmmpiAbout>();
    WindowRegistry::close<frmmmpiVcd>();
    processEvents();
  }
};
}  // namespace

TEST_F(OnTheMainWindow, LoadHandlingSetsUpTheExtras) {
  Frmmmpimain w;
  EXPECT_EQ(w.Command1->text(), QStringLiteral("播  放"));
  EXPECT_EQ(w.Text1->text(), QStringLiteral("https://www.example.com/"));
  // Must hold before the movie is used in the next two lines.
  ASSERT_TRUE(w.ShockwaveFlash1->movie());
  EXPECT_TRUE(w.ShockwaveFlash1->movie()->isValid());
  EXPECT_EQ(w.ShockwaveFlash1->movie()->state(), QMovie::Running);
  EXPECT_TRUE(w.Timer2->isActive());
  // Only the banner runs after loading; this timer stays idle while no music has been started.
  EXPECT_FALSE(w.Timer1->isActive());
  MainWindowExtras* e = MainWindowExtras::of(&w);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->music()->musicCount(), 2);

  w.resize(1100, 820);
  // The labels start from the right edge of their own parent, which need not be as wide as the
  // window, so the width is read there. Nothing calls mainWindowResized() here: the real window
  // has to react to the resize itself.
  const int edge = w.Label6[0]->parentWidget()->width();
  EXPECT_EQ(w.Label6[0]->x(), edge);
  EXPECT_EQ(w.Label6[1]->x(), edge);
  e->bannerTick();
  // One tick moves the first copy 2 pixels to the left, while the second waits at the edge.
  EXPECT_EQ(w.Label6[0]->x(), edge - 2);
  EXPECT_EQ(w.Label6[1]->x(), edge);
}

TEST_F(OnTheMainWindow, CommandsReachTheirWindowsAndAddresses) {
  Frmmmpimain w;
  QTest::mouseClick(w.Command23, Qt::LeftButton);
  QTest::mouseClick(w.Label3, Qt::LeftButton);
  QTest::mouseClick(w.Image2, Qt::LeftButton);
  QTest::mouseClick(w.Label2, Qt::LeftButton);
  QTest::mouseClick(w.Label4, Qt::LeftButton, {}, QPoint(5, 5));
  w.mnuemail->trigger();
  // Compared as a whole list, so order and number count: three clicks lead to the home page, one
  // to the other site, and the last two to the mail address.
  EXPECT_EQ(
      desktop.urls,
      (QList<QUrl>{QUrl(QStringLiteral("https://www.example.com/")), QUrl(QStringLiteral("https://www.example.com/")),
                   QUrl(QStringLiteral("https://www.example.com/")), QUrl(QStringLiteral("https://www.example.org/")),
                   QUrl(QStringLiteral("mailto:contact@example.com")),
                   QUrl(QStringLiteral("mailto:contact@example.com"))}));
  QTest::mouseClick(w.Command7, Qt::LeftButton);
  EXPECT_TRUE(WindowRegistry::find<frmmmpiHelp>());
  w.mnuabout->trigger();
  EXPECT_TRUE(WindowRegistry::find<frmmmpiAbout>());
  QTest::mouseClick(w.Command22, Qt::LeftButton);
  EXPECT_TRUE(WindowRegistry::find<frmmmpiVcd>());
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(OnTheMainWindow, BothExitCommandsCloseTheMusic) {
  QStringList commands;
  // Each round gets a fresh main window, since the exit command has closed the one before.
  for (const bool fromMenu : {false, true}) {
    Frmmmpimain w;
    // Put in before the first click, so that no real player is asked to sound.
    MainWindowExtras::of(&w)->music()->setDevice(std::make_unique<Closes>(&commands));
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    EXPECT_EQ(w.Command1->text(), QStringLiteral("暂  停"));
    // Noted while the piece is playing, to be compared after the exit.
    const QString piece = MainWindowExtras::of(&w)->music()->currentPiece();
    // Drops the play command, so the first entry below is the first thing the exit did.
    commands.clear();
    if (fromMenu)
      w.mnuexit->trigger();
    else
      QTest::mouseClick(w.Command6, Qt::LeftButton);
    // The window object is still alive here, so the close came from the exit command and not from
    // the destructor.
    ASSERT_FALSE(commands.isEmpty());
    EXPECT_EQ(commands.first(), QStringLiteral("close ") + piece);
    EXPECT_FALSE(w.Timer1->isActive());
  }
}
