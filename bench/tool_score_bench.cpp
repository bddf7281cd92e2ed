// mmpi-tool score on a file of 1,000,000 answer sheets, its JSON lines written to a file: the whole
// run of the built tool (start, data folder, key and norms, reading, scoring, writing), on one core.
// "items_per_second" is sheets per second. The input is made once, with both sexes and a few
// unanswered items, from a fixed seed. Run it pinned to an idle core: taskset -c N tool_score_bench.
#include "BenchSupport.h"

#include <sched.h>
#include <unistd.h>
#include <QFile>
#include <QProcess>
#include <random>

namespace {
constexpr int kLines = 1000000;

QString g_input;  // the answer-sheet file
QString g_dataDir;
// The tool measured: the one built beside this benchmark, or MMPI_BENCH_TOOL (another build of it, to
// compare with the same input on the same core).
QString g_tool;

void writeInput(const QString& path) {
  std::mt19937 random(399);
  QByteArray text;
  text.reserve(qsizetype(kLines) * 404);
  const QByteArray male = QStringLiteral("男").toUtf8(), female = QStringLiteral("女").toUtf8();
  for (int i = 0; i < kLines; ++i) {
    text += (random() % 2 ? male : female) + '\t';
    for (int k = 0; k < 399; ++k) {
      const unsigned r = random() % 100;
      text += r < 2 ? '0' : r < 51 ? '1' : '2';
    }
    text += '\n';
  }
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) qFatal("cannot write %s", qPrintable(path));
}

void BM_ToolScoreMillionLinesToFile(benchmark::State& state) {
  QTemporaryDir out;
  const QString result = out.filePath(QStringLiteral("scores.jsonl"));
  int cpu = -1;  // the core this benchmark runs on; the tool is kept on it
  {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
      for (int c = 0; c < CPU_SETSIZE && cpu < 0; ++c)
        if (CPU_ISSET(c, &set)) cpu = c;
  }
  for (auto _ : state) {
    // The last run's output is removed untimed: freeing its pages is no part of this run.
    state.PauseTiming();
    QFile::remove(result);
    state.ResumeTiming();
    QProcess tool;
    tool.setStandardInputFile(g_input);
    tool.setStandardOutputFile(result, QIODevice::Truncate);
    tool.setChildProcessModifier([cpu] {
      if (cpu < 0) return;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      sched_setaffinity(0, sizeof one, &one);
    });
    tool.start(g_tool, {QStringLiteral("score"), QStringLiteral("--data-dir"), g_dataDir});
    if (!tool.waitForFinished(600000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
      state.SkipWithError(qPrintable(QString::fromUtf8(tool.readAllStandardError())));
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
  state.counters["output_bytes"] = double(QFileInfo(result).size());
}
BENCHMARK(BM_ToolScoreMillionLinesToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// What bounds the run from below, on the same core: the system's own work for the tool's input and
// output, with no scoring at all. The input mapped and each of its pages read, as the tool reads it;
// then as many bytes as the tool writes (about 374 MB), written to a new file in 1 MB writes.
void BM_OnlyMapTheInput(benchmark::State& state) {
  for (auto _ : state) {
    QFile in(g_input);
    if (!in.open(QIODevice::ReadOnly)) state.SkipWithError("cannot open the input");
    const qint64 size = in.size();
    const uchar* p = in.map(0, size);
    if (!p) state.SkipWithError("cannot map the input");
    unsigned sum = 0;
    for (qint64 i = 0; p && i < size; i += 4096) sum += p[i];
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}
BENCHMARK(BM_OnlyMapTheInput)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_OnlyWriteTheOutputSize(benchmark::State& state) {
  QTemporaryDir out;
  const QString path = out.filePath(QStringLiteral("bytes.jsonl"));
  constexpr qint64 kBytes = 374346000;  // what the tool writes for the input above
  const std::vector<char> block(size_t(1) << 20, '1');
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(path);
    state.ResumeTiming();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
      state.SkipWithError("cannot write");
    for (qint64 n = 0; n < kBytes; n += qint64(block.size()))
      if (::write(f.handle(), block.data(), size_t(std::min<qint64>(qint64(block.size()), kBytes - n))) < 0)
        state.SkipWithError("write failed");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}
BENCHMARK(BM_OnlyWriteTheOutputSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Bench::TempDataFolder data;
  Db::closeAll();
  g_dataDir = data.path();
  g_tool = qEnvironmentVariable("MMPI_BENCH_TOOL");
  if (g_tool.isEmpty()) g_tool = QStringLiteral(MMPI_TOOL_PATH);
  QTemporaryDir work;
  g_input = work.filePath(QStringLiteral("sheets.txt"));
  writeInput(g_input);
  return Bench::run(argc, argv);
}
