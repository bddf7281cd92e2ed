// The extras' costs: a banner tick, finding the music among a full folder, rendering a MIDI piece
// (against real time) and a MIDI device that has no sound device to open.
#include "BenchSupport.h"
#include "core/base/Settings.h"
#include "gui/extras/Banner.h"
#include "gui/extras/MidiPlayer.h"
#include "gui/extras/MusicList.h"

#include <QFile>

namespace {

void BM_BannerTick(benchmark::State& state) {
  Banner b;
  b[0].width = b[1].width = 700;
  RestartBanner(b, 1024);
  for (auto _ : state) {
    BannerTick(b, 1024);
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_BannerTick);

// A folder of 1,000 files of which 300 are music: the listing and the suffix rule, capped at 200.
void BM_FindMusic(benchmark::State& state) {
  QTemporaryDir dir;
  for (int i = 0; i < 1000; ++i) {
    QFile f(QDir(dir.path())
                .filePath(i % 10 < 3 ? QStringLiteral("piece%1.mid").arg(i) : QStringLiteral("f%1.txt").arg(i)));
    f.open(QIODevice::WriteOnly);
  }
  for (auto _ : state) benchmark::DoNotOptimize(findMusic(dir.path()));
}
BENCHMARK(BM_FindMusic)->Unit(benchmark::kMicrosecond);

// Four seconds of the shipped piece at 44.1 kHz; "x real time" is the speed against playing it.
void BM_RenderMidi(benchmark::State& state) {
  const QString piece = DataFolder::mediaFile(QStringLiteral("morning.mid"));
  std::vector<float> samples;
  for (auto _ : state) {
    if (!MidiPlayer::render(piece, Settings::text(Settings::Key::SoundFont), 44100, 4.0, &samples, nullptr)) {
      state.SkipWithError("cannot render");
      return;
    }
  }
  state.counters["x real time"] = benchmark::Counter(4.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderMidi)->Unit(benchmark::kMillisecond);

// What a press of "播  放" costs on a machine without sound: the drivers tried and refused.
void BM_PlayWithoutSoundDevice(benchmark::State& state) {
  const QString piece = DataFolder::mediaFile(QStringLiteral("morning.mid"));
  for (auto _ : state) {
    MidiPlayer player(Settings::text(Settings::Key::SoundFont));
    benchmark::DoNotOptimize(player.play(piece));
  }
}
BENCHMARK(BM_PlayWithoutSoundDevice)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Bench::TempDataFolder folder;
  return Bench::run(argc, argv);
}
