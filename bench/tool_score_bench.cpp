// mmpi-tool score on a file of 1,000,000 answer sheets, its JSON lines written to a file: the whole
// run of the built tool (start, data folder, key and norms, reading, scoring, writing), on one core.
// "items_per_second" is sheets per second. The input is made once, with both sexes and a few
// unanswered items, from a fixed seed.
#include "BenchSupport.h"

#include <QFile>
#include <QProcess>
#include <random>
#include <sched.h>
#include <unistd.h>

namespace {
constexpr int kLines = 1000000;

QString g_input;  // the answer-sheet file
QString g_dataDir;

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
    tool.start(QStringLiteral(MMPI_TOOL_PATH), {QStringLiteral("score"), QStringLiteral("--data-dir"), g_dataDir});
    if (!tool.waitForFinished(600000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
      state.SkipWithError(qPrintable(QString::fromUtf8(tool.readAllStandardError())));
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
  state.counters["output_bytes"] = double(QFileInfo(result).size());
}
BENCHMARK(BM_ToolScoreMillionLinesToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Bench::TempDataFolder data;
  Db::closeAll();
  g_dataDir = data.path();
  QTemporaryDir work;
  g_input = work.filePath(QStringLiteral("sheets.txt"));
  writeInput(g_input);
  return Bench::run(argc, argv);
}
