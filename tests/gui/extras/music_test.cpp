// Background music: which files are taken, the random piece, the toolbar toggle, the menu, the watch
// and closing on exit, with a device that records the commands it is sent.
#include "core/store/DataFolder.h"
#include "gui/extras/BackgroundMusic.h"
#include "gui/extras/FakeMainWindow.h"
#include "gui/extras/MainWindowExtras.h"
#include "gui/extras/MusicList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
struct RecordingDevice : MusicDevice {
  QStringList* commands;
  bool works = true;
  bool* finished;
  RecordingDevice(QStringList* c, bool* f) : commands(c), finished(f) {}
  bool play(const QString& path) override {
    commands->append(QStringLiteral("play ") + path);
    *finished = false;
    return works && !path.isEmpty();
  }
  bool pause(const QString& path) override {
    commands->append(QStringLiteral("pause ") + path);
    return true;
  }
  bool close(const QString& path) override {
    commands->append(QStringLiteral("close ") + path);
    return true;
  }
  bool isPlaying(const QString&) const override { return !*finished; }
};

void touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
}  // namespace

TEST(MusicList, OnlyTheFourExactEndingsAreTaken) {
  const struct {
    const char* name;
    bool taken;
  } cases[] = {{"TUNE.MID", true},  {"tune.mid", true},  {"tune.rmi", true},  {"TUNE.RMI", true},
               {"TUNE.Mid", false}, {"tune.mID", false}, {"tune.Rmi", false}, {"tune.midi", false},
               {"xMID", true},      {"mid", true},       {"id", false},       {"tune.txt", false}};
  for (const auto& c : cases) EXPECT_EQ(isMusicFileName(QLatin1String(c.name)), c.taken) << c.name;
}

TEST(MusicList, OrdinaryFilesOfTheFolderOnlyAndAtMost200) {
  QTemporaryDir dir;
  for (const char* name : {"a.mid", "b.MID", "c.Mid", "d.rmi", ".hidden.mid", "notes.txt"})
    touch(QDir(dir.path()).filePath(QLatin1String(name)));
  QDir(dir.path()).mkdir(QStringLiteral("folder.mid"));
  touch(QDir(dir.path()).filePath(QStringLiteral("folder.mid/inner.mid")));
  QStringList found = findMusic(dir.path());
  found.sort();
  EXPECT_EQ(found, (QStringList{QDir(dir.path()).filePath(QStringLiteral("a.mid")),
                                QDir(dir.path()).filePath(QStringLiteral("b.MID")),
                                QDir(dir.path()).filePath(QStringLiteral("d.rmi"))}));

  QTemporaryDir many;
  for (int i = 0; i < 205; ++i) touch(QDir(many.path()).filePath(QStringLiteral("p%1.mid").arg(i)));
  EXPECT_EQ(findMusic(many.path()).size(), 200);
}

struct Music : ::testing::Test {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  QStringList commands;
  bool finished = false;
  float r = 0.0f;
  std::unique_ptr<FakeMainWindow> w;

  BackgroundMusic* music() { return MainWindowExtras::of(w.get())->music(); }
  QString caption() { return w->get("Command1")->text(); }
  void open(bool works = true) {
    w = std::make_unique<FakeMainWindow>();
    auto device = std::make_unique<RecordingDevice>(&commands, &finished);
    device->works = works;
    music()->setDevice(std::move(device));
    music()->setRandom([this] { return r; });
  }
  void TearDown() override { w.reset(); }
};

TEST_F(Music, TheShippedPiecesAreFoundAndDrawnAtRandom) {
  open();
  ASSERT_EQ(music()->musicCount(), 2);  // morning.mid and evening.MID, read where they are shipped
  QStringList names;
  for (const QString& p : music()->musicList()) names << QFileInfo(p).fileName();
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("evening.MID"), QStringLiteral("morning.mid")}));
  r = 0.0f;
  music()->PlayRandomPiece();
  EXPECT_EQ(music()->currentPiece(), music()->musicList().at(0));
  r = 0.9999f;
  music()->PlayRandomPiece();
  EXPECT_EQ(music()->currentPiece(), music()->musicList().at(1));
}

// A piece the user puts into the data folder joins the shipped ones.
TEST_F(Music, ThePiecesOfTheDataFolderJoinTheShippedOnes) {
  ASSERT_TRUE(
      QFile::copy(DataFolder::mediaFile(QStringLiteral("morning.mid")), folder.file(QStringLiteral("own.mid"))));
  open();
  EXPECT_EQ(music()->musicCount(), 3);
  EXPECT_EQ(music()->musicList().first(), folder.file(QStringLiteral("own.mid")));
}

TEST_F(Music, WithOneFileEveryStartPlaysThatFile) {
  QTemporaryDir one;
  ASSERT_TRUE(QFile::copy(DataFolder::mediaFile(QStringLiteral("morning.mid")),
                          QDir(one.path()).filePath(QStringLiteral("morning.mid"))));
  open();
  music()->loadList(one.path());
  ASSERT_EQ(music()->musicCount(), 1);
  for (float x : {0.0f, 0.5f, 0.99999f}) {
    r = x;
    commands.clear();
    music()->PlayRandomPiece();
    EXPECT_EQ(commands,
              QStringList{QStringLiteral("play ") + QDir(one.path()).filePath(QStringLiteral("morning.mid"))});
  }
}

TEST_F(Music, WithNoMusicAnEmptyPathIsPlayedAndNothingIsShown) {
  QTemporaryDir none;
  open();
  music()->loadList(none.path());
  EXPECT_EQ(music()->musicCount(), 0);
  QTest::mouseClick(w->get("Command20"), Qt::LeftButton);
  EXPECT_EQ(commands, QStringList{QStringLiteral("play ")});
  EXPECT_FALSE(music()->isOn());
  EXPECT_EQ(caption(), QStringLiteral("播  放"));
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(Music, TheToolbarButtonNamesWhatAPressDoes) {
  open();
  EXPECT_EQ(caption(), QStringLiteral("播  放"));
  QTest::mouseClick(w->get("Command1"), Qt::LeftButton);  // the first press plays
  ASSERT_EQ(commands.size(), 1);
  EXPECT_TRUE(commands[0].startsWith(QStringLiteral("play /")));
  EXPECT_EQ(caption(), QStringLiteral("暂  停"));
  const QString piece = music()->currentPiece();
  QTest::mouseClick(w->get("Command1"), Qt::LeftButton);
  EXPECT_EQ(commands.last(), QStringLiteral("pause ") + piece);
  EXPECT_EQ(caption(), QStringLiteral("播  放"));

  // The menu's pause does nothing while nothing plays.
  commands.clear();
  w->get<QAction>("pause")->trigger();
  EXPECT_TRUE(commands.isEmpty());
  EXPECT_EQ(caption(), QStringLiteral("播  放"));

  // The menu's play and "背景音乐" leave the button showing "暂  停"; then the menu pauses.
  for (const bool menu : {true, false}) {
    commands.clear();
    if (menu)
      w->get<QAction>("bgplay")->trigger();
    else
      QTest::mouseClick(w->get("Command20"), Qt::LeftButton);
    EXPECT_EQ(caption(), QStringLiteral("暂  停"));
    w->get<QAction>("pause")->trigger();
    EXPECT_EQ(commands, (QStringList{QStringLiteral("play ") + music()->currentPiece(),
                                     QStringLiteral("pause ") + music()->currentPiece()}));
    EXPECT_EQ(caption(), QStringLiteral("播  放"));
  }
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(Music, WithoutASoundDeviceTheButtonStaysOnPlay) {
  open(false);
  QTest::mouseClick(w->get("Command1"), Qt::LeftButton);
  EXPECT_EQ(commands.size(), 1);
  EXPECT_EQ(caption(), QStringLiteral("播  放"));
  EXPECT_FALSE(w->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(Music, AFinishedPieceIsFollowedByAnotherWhileTheMusicIsOn) {
  open();
  auto* watch = w->findChild<QTimer*>(QStringLiteral("Timer1"));
  ASSERT_TRUE(watch);
  EXPECT_FALSE(watch->isActive());
  QTest::mouseClick(w->get("Command1"), Qt::LeftButton);
  EXPECT_TRUE(watch->isActive());
  commands.clear();
  music()->watch();  // still playing
  EXPECT_TRUE(commands.isEmpty());
  finished = true;
  r = 0.9999f;
  QTest::qWait(watch->interval() + 200);  // the watch timer notices
  EXPECT_EQ(commands, QStringList{QStringLiteral("play ") + music()->musicList().at(1)});
  EXPECT_EQ(caption(), QStringLiteral("暂  停"));

  // Paused music is not followed by anything.
  QTest::mouseClick(w->get("Command1"), Qt::LeftButton);
  EXPECT_FALSE(watch->isActive());
  commands.clear();
  finished = true;
  music()->watch();
  EXPECT_TRUE(commands.isEmpty());
}

TEST_F(Music, EveryExitPathClosesTheDevice) {
  open();
  QTest::mouseClick(w->get("Command1"), Qt::LeftButton);
  const QString piece = music()->currentPiece();
  closeMusicDevice();
  EXPECT_EQ(commands.last(), QStringLiteral("close ") + piece);
  EXPECT_EQ(caption(), QStringLiteral("播  放"));
  commands.clear();
  mainWindowUnloading(w.get());
  EXPECT_EQ(commands, QStringList{QStringLiteral("close ") + piece});
}
