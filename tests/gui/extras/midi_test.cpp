// The FluidSynth player: a shipped piece rendered to memory sounds; without a device nothing plays
// and nothing hangs.
#include "core/base/Settings.h"
#include "core/store/DataFolder.h"
#include "gui/extras/MidiPlayer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace {
float peak(const std::vector<float>& samples) {
  float p = 0;
  for (float s : samples) p = std::max(p, std::fabs(s));
  return p;
}
}  // namespace

TEST(Midi, TheShippedPiecesSound) {
  const QString font = Settings::text(Settings::Key::SoundFont);
  if (!QFileInfo::exists(font)) GTEST_SKIP() << "no sound font at " << font.toStdString();
  TestDataFolder folder;
  for (const char* name : {"morning.mid", "evening.MID"}) {
    std::vector<float> samples;
    QString error;
    ASSERT_TRUE(MidiPlayer::render(DataFolder::mediaFile(QLatin1String(name)), font, 22050, 4.0, &samples, &error))
        << error.toStdString();
    EXPECT_GE(samples.size(), size_t(2 * 22050 * 3)) << name;  // the pieces are longer than 4 seconds
    EXPECT_GT(peak(samples), 0.01f) << name;
  }
}

TEST(Midi, APieceRenderedToTheEndStops) {
  const QString font = Settings::text(Settings::Key::SoundFont);
  if (!QFileInfo::exists(font)) GTEST_SKIP();
  TestDataFolder folder;
  std::vector<float> samples;
  ASSERT_TRUE(
      MidiPlayer::render(DataFolder::mediaFile(QStringLiteral("morning.mid")), font, 8000, 120.0, &samples, nullptr));
  const double seconds = double(samples.size()) / 2 / 8000;
  EXPECT_GT(seconds, 15.0);
  EXPECT_LT(seconds, 60.0);
}

TEST(Midi, WhatIsNoMidiFileIsRefused) {
  TestDataFolder folder;
  std::vector<float> samples;
  QString error;
  EXPECT_FALSE(MidiPlayer::render(folder.file(QStringLiteral("data")), Settings::text(Settings::Key::SoundFont), 8000,
                                  1.0, &samples, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(MidiPlayer::render(folder.file(QStringLiteral("missing.mid")), Settings::text(Settings::Key::SoundFont),
                                  8000, 1.0, &samples, &error));
}

TEST(Midi, WithoutASoundDeviceNothingPlays) {
  TestDataFolder folder;
  const QString piece = DataFolder::mediaFile(QStringLiteral("morning.mid"));
  // A driver that does not exist stands for a machine without sound.
  MidiPlayer player(Settings::text(Settings::Key::SoundFont), QStringLiteral("no-such-driver"));
  EXPECT_FALSE(player.play(piece));
  EXPECT_FALSE(player.isPlaying(piece));
  EXPECT_FALSE(player.pause(piece));
  EXPECT_FALSE(player.play(QString()));
  EXPECT_FALSE(player.play(folder.file(QStringLiteral("data"))));
  player.close(piece);
  MidiPlayer noFont(folder.file(QStringLiteral("missing.sf2")));
  EXPECT_FALSE(noFont.play(piece));
}

TEST(Midi, TheUsualDriversPlayOrRefuseAtOnce) {
  if (!QFileInfo::exists(Settings::text(Settings::Key::SoundFont))) GTEST_SKIP();
  TestDataFolder folder;
  const QString piece = DataFolder::mediaFile(QStringLiteral("morning.mid"));
  MidiPlayer player(Settings::text(Settings::Key::SoundFont));
  if (player.play(piece)) {  // a machine with sound
    EXPECT_TRUE(player.isPlaying(piece));
    EXPECT_TRUE(player.pause(piece));
    EXPECT_FALSE(player.isPlaying(piece));
    EXPECT_TRUE(player.play(piece));
    EXPECT_TRUE(player.isPlaying(piece));
  } else {
    EXPECT_FALSE(player.isPlaying(piece));
  }
  player.close(piece);
  EXPECT_FALSE(player.isPlaying(piece));
}
