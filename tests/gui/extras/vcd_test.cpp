// The VCD window: which files a disc or folder offers, playing, and a clear message for what cannot play.
#include "gui/extras/FakeMainWindow.h"
#include "gui/extras/SilentMp3.h"
#include "gui/extras/VcdTracks.h"
#include "gui/extras/frmmmpiVcd.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMediaPlayer>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

namespace {
void write(const QString& path, const QByteArray& content = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
}

struct Vcd : ::testing::Test {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  QTemporaryDir disc;
  QString at(const QString& name) { return QDir(disc.path()).filePath(name); }
  void TearDown() override {
    WindowRegistry::close<frmmmpiVcd>();
    processEvents();
  }
};
}  // namespace

TEST(VcdTracks, TheDiscsMpegavFolderOrTheVideoFilesOfAFolder) {
  QTemporaryDir disc;
  const QDir d(disc.path());
  write(d.filePath(QStringLiteral("MPEGAV/AVSEQ02.DAT")));
  write(d.filePath(QStringLiteral("MPEGAV/AVSEQ01.DAT")));
  write(d.filePath(QStringLiteral("VCD/INFO.VCD")));
  EXPECT_EQ(vcdTracks(disc.path()), (QStringList{d.filePath(QStringLiteral("MPEGAV/AVSEQ01.DAT")),
                                                 d.filePath(QStringLiteral("MPEGAV/AVSEQ02.DAT"))}));
  QTemporaryDir plain;
  const QDir p(plain.path());
  for (const char* name : {"b.MP4", "a.mpg", "c.mpeg", "notes.txt", "d.avi"}) write(p.filePath(QLatin1String(name)));
  EXPECT_EQ(vcdTracks(plain.path()),
            (QStringList{p.filePath(QStringLiteral("a.mpg")), p.filePath(QStringLiteral("b.MP4")),
                         p.filePath(QStringLiteral("c.mpeg"))}));
}

TEST_F(Vcd, BothCommandsOpenTheOneWindow) {
  FakeMainWindow w;
  QTest::mouseClick(w.get("Command22"), Qt::LeftButton);
  auto* vcd = WindowRegistry::find<frmmmpiVcd>();
  ASSERT_TRUE(vcd);
  EXPECT_TRUE(vcd->isVisible());
  EXPECT_EQ(vcd->windowTitle(), QStringLiteral("VCD播放"));
  w.get<QAction>("vcdplay")->trigger();
  EXPECT_EQ(WindowRegistry::find<frmmmpiVcd>(), vcd);
}

TEST_F(Vcd, NothingChosenOrNothingPlayableSaysSo) {
  auto* vcd = WindowRegistry::open<frmmmpiVcd>();
  QTest::mouseClick(vcd->Command3, Qt::LeftButton);
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("请先打开VCD文件或文件夹。")});
  dialogs.clear();
  write(at(QStringLiteral("readme.txt")));
  dialogs.fileAnswers = {disc.path()};
  QTest::mouseClick(vcd->Command2, Qt::LeftButton);
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("此文件夹中没有可播放的VCD文件（.dat、.mpg、.mp4）。")});
  dialogs.clear();
  QTest::mouseClick(vcd->Command1, Qt::LeftButton);  // cancelled
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(Vcd, ABrokenFileGivesAMessageAndNoCrash) {
  auto* vcd = WindowRegistry::open<frmmmpiVcd>();
  write(at(QStringLiteral("AVSEQ01.DAT")), QByteArray(4096, 'z'));
  dialogs.fileAnswers = {at(QStringLiteral("AVSEQ01.DAT"))};
  QTest::mouseClick(vcd->Command1, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages().isEmpty(); }, 15000));
  EXPECT_EQ(dialogs.messages(),
            QStringList{QStringLiteral("无法播放文件“AVSEQ01.DAT”：文件不存在、已损坏或格式不受支持。")});
  // A file that went away is reported the same way.
  dialogs.clear();
  vcd->loadTracks({at(QStringLiteral("gone.mpg"))});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages().isEmpty(); }, 5000));
  EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("gone.mpg")));
  QTest::mouseClick(vcd->Command5, Qt::LeftButton);
  QTest::mouseClick(vcd->Command4, Qt::LeftButton);
}

TEST_F(Vcd, AFolderPlaysItsTracksWithPlayPauseStopAndTheBar) {
  // Sound-only content stands in for a disc's track; the player finds the content, not the name.
  ASSERT_TRUE(QDir(disc.path()).mkdir(QStringLiteral("MPEGAV")));
  ASSERT_TRUE(writeSilentMp3(at(QStringLiteral("MPEGAV/AVSEQ01.DAT")), 200));
  auto* vcd = WindowRegistry::open<frmmmpiVcd>();
  dialogs.fileAnswers = {disc.path()};
  QTest::mouseClick(vcd->Command2, Qt::LeftButton);
  ASSERT_EQ(vcd->List1->count(), 1);
  QMediaPlayer* player = vcd->mediaPlayer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->duration() > 0 && player->position() > 100; }, 15000))
      << player->mediaStatus();
  EXPECT_GT(vcd->HScroll1->maximum(), 3);
  QTest::mouseClick(vcd->Command4, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->playbackState() == QMediaPlayer::PausedState; }, 5000));
  vcd->HScroll1->setSliderPosition(3);
  vcd->HScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->position() >= 3500; }, 5000)) << player->position();
  QTest::mouseClick(vcd->Command5, Qt::LeftButton);
  EXPECT_EQ(player->playbackState(), QMediaPlayer::StoppedState);
  QTest::mouseClick(vcd->Command3, Qt::LeftButton);
  EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
  EXPECT_TRUE(dialogs.messages().isEmpty());
}
