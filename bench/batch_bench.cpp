// The printed report of stored records as PDF files in-process, record by record, as
// `mmpi-tool report --all` writes them: the row read back, T-scores again, the report built, laid out
// and saved. "items_per_second" is reports per second.
#include "BenchSupport.h"
#include "core/print/PrintWriter.h"
#include "core/records/StoredRecord.h"
#include "core/report/PrintReport.h"
#include "core/report/ReportBuilder.h"
#include "core/session/CurrentTest.h"

#include <QSqlRecord>
#include <random>
#include <vector>

namespace {
constexpr int kRecords = 200;

// Records of both sexes with raw scores spread over the scales' ranges.
void storeRecords() {
  std::mt19937 random(399);
  Bench::storeRecords(kRecords, [&](int i) {
    Bench::StoredPerson p;
    p.name = QStringLiteral("受试者%1").arg(i);
    p.sex = i % 2 ? QStringLiteral("男") : QStringLiteral("女");
    p.age = double(16 + random() % 60);
    p.testDate = QStringLiteral("2024-05-06");
    for (int& r : p.raw) r = int(random() % 40);
    return p;
  });
}

std::vector<QSqlRecord> storedRows() {
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT * FROM \"user\" ORDER BY \"ID\""))) qFatal("%s", qPrintable(q.lastError().text()));
  std::vector<QSqlRecord> rows;
  while (q.next()) rows.push_back(q.record());
  return rows;
}

// The stored row as the test in hand with its report built.
void reportOf(const QSqlRecord& row) {
  CurrentTestRecord& test = CurrentTest();
  StoredRecord::read(row, test);
  QString error;
  if (!StoredRecord::rescore(test, &error)) qFatal("%s", qPrintable(error));
  Report::BuildReport(test);
}

// The whole path of one record: row to PDF file.
void BM_StoredRecordToPdf(benchmark::State& state) {
  const std::vector<QSqlRecord> rows = storedRows();
  QTemporaryDir out;
  ReportTitle() = QStringLiteral("明尼苏达多相人格测试报告");
  size_t i = 0;
  for (auto _ : state) {
    const QSqlRecord& row = rows[i++ % rows.size()];
    reportOf(row);
    PrintWriter writer;
    PrintReport(writer, false);
    QString error;
    if (!writer.savePdf(out.filePath(QStringLiteral("report-%1.pdf").arg(row.value(0).toString())), &error))
      state.SkipWithError(qPrintable(error));
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_StoredRecordToPdf)->Unit(benchmark::kMillisecond);

// Its parts: the row read back and scored with the report built (view, chart, analysis text) ...
void BM_StoredRecordReportBuilt(benchmark::State& state) {
  const std::vector<QSqlRecord> rows = storedRows();
  size_t i = 0;
  for (auto _ : state) reportOf(rows[i++ % rows.size()]);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_StoredRecordReportBuilt)->Unit(benchmark::kMicrosecond);

// ... the page laid out ...
void BM_StoredRecordPageLaidOut(benchmark::State& state) {
  reportOf(storedRows().front());
  for (auto _ : state) {
    PrintWriter writer;
    PrintReport(writer, false);
    benchmark::DoNotOptimize(writer.document().pageCount());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_StoredRecordPageLaidOut)->Unit(benchmark::kMicrosecond);

// ... and the laid-out page written as a PDF file.
void BM_StoredRecordPdfWritten(benchmark::State& state) {
  reportOf(storedRows().front());
  PrintWriter writer;
  PrintReport(writer, false);
  QTemporaryDir out;
  QString error;
  for (auto _ : state)
    if (!writer.savePdf(out.filePath(QStringLiteral("r.pdf")), &error)) state.SkipWithError(qPrintable(error));
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_StoredRecordPdfWritten)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  Bench::GuiApp app(argc, argv);
  Bench::TempDataFolder data;
  fillScaleNames();
  storeRecords();
  return Bench::run(argc, argv);
}
