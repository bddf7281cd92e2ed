// Scoring: one answer sheet in memory, ScoreTest on the store, the query-per-factor procedure, and
// the text lines of mmpi-tool score.
#include "../tests/support/ReferenceScoring.h"
#include "BenchSupport.h"
#include "core/scoring/CodeType.h"
#include "core/scoring/ScoreTest.h"
#include "core/scoring/Scoring.h"
#include "core/scoring/ScoringKey.h"
#include "core/scoring/SheetScorer.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <vector>

namespace {
constexpr int kSheets = 256;

std::vector<std::vector<uint8_t>> randomSheets() {
  QRandomGenerator rng(42);
  std::vector<std::vector<uint8_t>> sheets(kSheets, std::vector<uint8_t>(399));
  for (auto& s : sheets)
    for (uint8_t& c : s) c = uint8_t(rng.bounded(3));
  return sheets;
}

void writeSheet(const std::vector<uint8_t>& codes) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QSqlQuery q(db);
  db.transaction();
  q.prepare(QStringLiteral("UPDATE Achievement SET keys = ? WHERE ID = ?"));
  for (int k = 0; k < 399; ++k) {
    q.addBindValue(codes[k] == 1 ? QStringLiteral("是") : codes[k] == 2 ? QStringLiteral("否") : QString());
    q.addBindValue(k + 1);
    q.exec();
  }
  db.commit();
}

// Raw scores, both T-score arrays, validity, code type and analysis line of one sheet, from the key
// and norms held in memory.
void BM_ScoreSheetInMemory(benchmark::State& state) {
  ScoringKey key;
  CurrentTestRecord norms;
  QString error;
  if (!key.load(DataFolder::keyDb(), &error) || !Scoring::LoadAllNorms(norms, &error)) qFatal("%s", qPrintable(error));
  const auto sheets = randomSheets();
  size_t i = 0;
  for (auto _ : state) {
    const auto& codes = sheets[i++ % kSheets];
    Scores raw = key.count(codes.data(), 399);
    int16_t unanswered = 0;
    for (uint8_t c : codes) unanswered += c == Answer::None;
    Scores t_us{}, t_cn{};
    const bool female = i & 1;
    Scoring::tScoresFromNorms(female ? Scoring::Sex::Female : Scoring::Sex::Male, raw, norms.norm_us, norms.norm_cn,
                              t_us, t_cn);
    const bool valid = Scoring::IsValidProtocol(raw, t_cn, unanswered);
    const auto code = CodeTypes::codeDigits(CodeTypes::toDisplay(t_cn, female));
    const int line = CodeTypes::AnalysisLineIndex(code[0], code[1]);
    benchmark::DoNotOptimize(valid);
    benchmark::DoNotOptimize(line);
    benchmark::DoNotOptimize(t_us);
  }
}
BENCHMARK(BM_ScoreSheetInMemory);

// ScoreTest as "完  成" runs it: the key read with one query per factor, the sheet read once, the norms.
void BM_ScoreTestOnStore(benchmark::State& state) {
  writeSheet(randomSheets()[0]);
  CurrentTestRecord test;
  test.sex = QStringLiteral("女");
  for (auto _ : state) {
    if (!Scoring::ScoreTest(test)) state.SkipWithError("ScoreTest failed");
    benchmark::DoNotOptimize(test.t_cn);
  }
}
BENCHMARK(BM_ScoreTestOnStore)->Unit(benchmark::kMicrosecond);

// The step-by-step procedure on cursors: a query per factor, a find-first per key entry.
void BM_QueryPerFactorProcedure(benchmark::State& state) {
  writeSheet(randomSheets()[0]);
  CurrentTestRecord test;
  test.sex = QStringLiteral("女");
  for (auto _ : state) {
    if (!referenceScoreTest(test)) state.SkipWithError("procedure failed");
    benchmark::DoNotOptimize(test.t_cn);
  }
}
BENCHMARK(BM_QueryPerFactorProcedure)->Unit(benchmark::kMillisecond);

// One line of mmpi-tool score: parsing, scoring and the JSON text.
void BM_ToolLine(benchmark::State& state) {
  SheetScorer scorer;
  QString error;
  if (!scorer.load(&error)) qFatal("%s", qPrintable(error));
  std::vector<QByteArray> lines;
  for (const auto& s : randomSheets()) {
    QByteArray line = (lines.size() % 2 ? QStringLiteral("女") : QStringLiteral("男")).toUtf8() + '\t';
    for (uint8_t c : s) line += char('0' + c);
    lines.push_back(line);
  }
  char out[SheetScorer::kMaxJson];
  size_t i = 0, bytes = 0;
  for (auto _ : state) {
    const QByteArray& line = lines[i++ % kSheets];
    SheetScorer::Result r;
    scorer.score(line.constData(), line.constData() + line.size(), r);
    bytes += size_t(SheetScorer::writeJson(r, out) - out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ToolLine);

// What mmpi-tool score does before its first line: the key, both norm tables and the K-correction
// read from the data folder, and the T-score tables worked out.
void BM_ToolScorerLoad(benchmark::State& state) {
  for (auto _ : state) {
    SheetScorer scorer;
    QString error;
    if (!scorer.load(&error)) state.SkipWithError(qPrintable(error));
    benchmark::DoNotOptimize(scorer);
  }
}
BENCHMARK(BM_ToolScorerLoad)->Unit(benchmark::kMicrosecond);

// Many lines of mmpi-tool score at a time, as the tool hands over what it read: the vector loop where
// the processor has it. One pass over 256 sheets (in the cache) and over 4096 (1.6 MB, more than it).
void BM_ToolLines(benchmark::State& state) {
  SheetScorer scorer;
  QString error;
  if (!scorer.load(&error)) qFatal("%s", qPrintable(error));
  const int kLines = int(state.range(0));
  QRandomGenerator rng(7);
  QByteArray text;
  for (int i = 0; i < kLines; ++i) {
    text += (i % 2 ? QStringLiteral("女") : QStringLiteral("男")).toUtf8() + '\t';
    for (int k = 0; k < 399; ++k) text += "0112"[rng.bounded(4)];
    text += '\n';
  }
  std::vector<char> out(size_t(kLines) * SheetScorer::kMaxJson);
  for (auto _ : state) {
    const SheetScorer::Batch b =
        scorer.scoreUsual(text.constData(), text.constData() + text.size(), out.data(), out.data() + out.size());
    if (b.lines != kLines) state.SkipWithError("a line was not scored");
    benchmark::DoNotOptimize(b);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}
BENCHMARK(BM_ToolLines)->Arg(256)->Arg(4096);
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Bench::TempDataFolder data;
  return Bench::run(argc, argv);
}
