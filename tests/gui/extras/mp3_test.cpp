// The MP3 player and its displays: status texts, the position texts, and a bar that seeks only when
// the user moves it.
#include "gui/extras/FakeMainWindow.h"
#include "gui/extras/SilentMp3.h"
#include "gui/extras/MainWindowExtras.h"
#include "gui/extras/Mp3Play.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QMediaPlayer>
#include <QTest>

TEST(Mp3Texts, PositionAndWholeSeconds) {
  const struct {
    qint32 p, length;
    float unit;
    const char *position, *elapsed;
  } cases[] = {
      {250, 9000, 26.12f, "250 of 9000", "6 sec"},  // 6530 ms
      {0, 0, 26.12f, "0 of 0", "0 sec"},
      {38, 100, 26.12f, "38 of 100", "0 sec"},  // 992.56 → 993 ms
      {39, 100, 26.12f, "39 of 100", "1 sec"},  // 1018.68 → 1019 ms
      {32767, 40000, 26.12f, "32767 of 40000", "855 sec"},
      {1999, 2000, 0.5f, "1999 of 2000", "1 sec"},  // 999.5 rounds to the even 1000
  };
  for (const auto& c : cases) {
    const Mp3PositionTexts t = mp3PositionTexts(c.p, c.length, c.unit);
    EXPECT_EQ(t.position, QLatin1String(c.position)) << c.p;
    EXPECT_EQ(t.elapsed, QLatin1String(c.elapsed)) << c.p;
  }
}

struct Mp3 : ::testing::Test {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  std::unique_ptr<FakeMainWindow> w = std::make_unique<FakeMainWindow>();
  MainWindowExtras* extras() { return MainWindowExtras::of(w.get()); }
  QString text(const char* name) { return w->get<QLineEdit>(name)->text(); }
  void click(const char* name) { QTest::mouseClick(w->get(name), Qt::LeftButton); }
};

TEST_F(Mp3, ChoosingAFileShowsWhatOpenReturned) {
  EXPECT_EQ(text("Text1"), QStringLiteral("https://www.example.com/"));
  click("Command15");  // cancelled: nothing changes
  ASSERT_EQ(dialogs.calls.size(), 1);
  EXPECT_EQ(dialogs.calls[0].kind, QStringLiteral("openFile"));
  EXPECT_EQ(text("Text1"), QStringLiteral("https://www.example.com/"));

  const QString mp3 = folder.file(QStringLiteral("tune.mp3"));
  ASSERT_TRUE(writeSilentMp3(mp3, 40));
  for (const std::function<void()>& choose : std::vector<std::function<void()>>{
           [&] { click("Command15"); }, [&] { click("Command21"); }, [&] { w->get<QAction>("mp3play")->trigger(); }}) {
    w->get<QLineEdit>("Text1")->clear();
    dialogs.fileAnswers = {mp3};
    choose();
    EXPECT_EQ(text("Text1"), QStringLiteral("Open return: 0"));
  }
  // A file that cannot be played, or is gone, starts the displays again instead of keeping the last file's.
  const QString broken = folder.file(QStringLiteral("broken.mp3"));
  QFile junk(broken);
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(4096, 'x'));
  junk.close();
  for (const QString& chosen : {broken, folder.file(QStringLiteral("gone.mp3"))}) {
    emit extras()->mp3()->position(250);
    ASSERT_EQ(text("Text2").left(7), QStringLiteral("250 of "));
    dialogs.fileAnswers = {chosen};
    click("Command15");
    EXPECT_EQ(text("Text2"), QStringLiteral("0 of 0")) << chosen.toStdString();
    EXPECT_EQ(text("Text3"), QStringLiteral("0 sec"));
    EXPECT_EQ(w->get<QScrollBar>("HScroll1")->value(), 0);
  }
  EXPECT_EQ(text("Text1"), QStringLiteral("Open return: 1"));
  click("Command16");
  EXPECT_EQ(text("Text1"), QStringLiteral("Play return: 1"));
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(Mp3, APositionReportFillsTheDisplaysWithoutSeeking) {
  auto* bar = w->get<QScrollBar>("HScroll1");
  bar->setMaximum(1000);
  emit extras()->mp3()->position(250);
  EXPECT_EQ(text("Text2"), QStringLiteral("250 of 0"));
  EXPECT_EQ(text("Text3"), QStringLiteral("6 sec"));
  EXPECT_EQ(bar->value(), 250);
}

TEST_F(Mp3, AFilePlaysToItsEndAndTheBarSeeksOnlyWhenMoved) {
  const QString mp3 = folder.file(QStringLiteral("tune.mp3"));
  ASSERT_TRUE(writeSilentMp3(mp3, 400));  // about 10.4 seconds
  dialogs.fileAnswers = {mp3};
  click("Command15");
  ASSERT_EQ(text("Text1"), QStringLiteral("Open return: 0"));
  QMediaPlayer* player = extras()->mp3()->mediaPlayer();
  auto* bar = w->get<QScrollBar>("HScroll1");
  click("Command16");
  EXPECT_EQ(text("Text1"), QStringLiteral("Play return: 0"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 300; }, 10000)) << bar->maximum();
  EXPECT_LE(bar->maximum(), 420);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }, 10000));
  EXPECT_TRUE(text("Text2").endsWith(QStringLiteral(" of ") + QString::number(extras()->mp3()->Length())));
  EXPECT_TRUE(text("Text3").endsWith(QStringLiteral(" sec")));

  click("Command13");
  EXPECT_EQ(text("Text1"), QStringLiteral("Pause return: 0"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->playbackState() == QMediaPlayer::PausedState; }, 5000));
  const qint64 before = player->position();
  emit extras()->mp3()->position(300);  // a report sets the bar but is no request to move
  processEvents();
  EXPECT_EQ(bar->value(), 300);
  EXPECT_LT(player->position(), before + 1000);

  bar->setValue(0);
  bar->setSliderPosition(0);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);  // the user pages the bar on
  const qint64 target = qint64(bar->value() * 26.12);
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(player->position() - target) < 300; }, 5000))
      << player->position() << " " << target;

  bar->setSliderPosition(bar->maximum() - 20);
  bar->triggerAction(QAbstractSlider::SliderMove);
  click("Command16");
  ASSERT_TRUE(QTest::qWaitFor([&] { return text("Text1") == QLatin1String("Thread ended"); }, 10000))
      << text("Text1").toStdString();
  click("Command14");
  EXPECT_EQ(text("Text1"), QStringLiteral("Stop return: 0"));
}
