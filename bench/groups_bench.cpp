// Group work on an archive of a million records over ten years: a year's screening list, its group
// report as PDF and its local norms, each from the store. On the files, or with
// MMPI_BENCH_DATABASE_URL naming an empty PostgreSQL database (scripts/pg-cluster start DIR gives
// one) on the server, after the archive has been moved there with migrate.
#include "BenchSupport.h"
#include "core/groups/Group.h"
#include "core/groups/GroupPrint.h"
#include "core/groups/GroupSummary.h"
#include "core/groups/LocalNorms.h"
#include "core/groups/Screening.h"
#include "core/print/PrintWriter.h"
#include "core/store/Migrate.h"
#include "core/store/Server.h"

#include <QDate>
#include <QElapsedTimer>
#include <cstdio>
#include <random>

namespace {
constexpr int kRecords = 1'000'000;
const Groups::Selection kYear{QDate(2020, 1, 1), QDate(2020, 12, 31), {}, {}};
const Groups::Selection kWomenOfAMonth{QDate(2020, 6, 1), QDate(2020, 6, 30), {}, QStringLiteral("女")};

void fillArchive() {
  std::mt19937 random(399);
  const QDate first(2015, 1, 1);
  Bench::storeRecords(kRecords, [&](int i) {
    Bench::StoredPerson p;
    p.name = QStringLiteral("受试者%1").arg(i);
    p.sex = i % 2 ? QStringLiteral("男") : QStringLiteral("女");
    p.age = double(16 + random() % 60);
    p.testDate = first.addDays(int(random() % 3650)).toString(QStringLiteral("yyyy-MM-dd"));
    for (int& r : p.raw) r = int(random() % 60);
    return p;
  });
  // As a clinic's archive stands on a later day: the log written into the file.
  QSqlQuery(Db::open(DataFolder::recordsDb(), Db::Kind::Ours)).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

std::vector<Groups::Member> load(const Groups::Selection& selection = kYear) {
  QString sql, error;
  QVariantList binds;
  std::vector<Groups::Member> members;
  if (!Groups::buildSelection(selection, &sql, &binds, &error) || !Groups::load(sql, binds, &members, &error))
    qFatal("%s", qPrintable(error));
  return members;
}

void BM_ScreeningListOfAYear(benchmark::State& state) {
  size_t listed = 0, members = 0;
  for (auto _ : state) {
    const auto group = load();
    listed = Groups::screen(group, Groups::kDefaultThreshold).size();
    members = group.size();
  }
  state.counters["records"] = double(members);
  state.counters["listed"] = double(listed);
}
BENCHMARK(BM_ScreeningListOfAYear)->Unit(benchmark::kMillisecond);

// The women of a month: a condition on sex besides the dates.
void BM_ScreeningListOfAMonthsWomen(benchmark::State& state) {
  size_t members = 0;
  for (auto _ : state) {
    const auto group = load(kWomenOfAMonth);
    benchmark::DoNotOptimize(Groups::screen(group, Groups::kDefaultThreshold));
    members = group.size();
  }
  state.counters["records"] = double(members);
}
BENCHMARK(BM_ScreeningListOfAMonthsWomen)->Unit(benchmark::kMillisecond);

void BM_GroupReportPdfOfAYear(benchmark::State& state) {
  QTemporaryDir out;
  for (auto _ : state) {
    const auto group = load();
    PrintWriter writer;
    Groups::printGroupReport(writer, false, Groups::describe(kYear), Groups::summarise(group));
    QString error;
    if (!writer.savePdf(out.filePath(QStringLiteral("group.pdf")), &error)) qFatal("%s", qPrintable(error));
  }
}
BENCHMARK(BM_GroupReportPdfOfAYear)->Unit(benchmark::kMillisecond);

// The screening list of a year as the preview lays it out and the printer's PDF writes it; its pages
// are counted.
void BM_ScreeningListPrintoutOfAYear(benchmark::State& state) {
  QTemporaryDir out;
  const auto group = load();
  const auto entries = Groups::screen(group, Groups::kDefaultThreshold);
  int pages = 0;
  for (auto _ : state) {
    PrintWriter writer;
    Groups::printScreeningList(writer, false, Groups::describe(kYear), Groups::kDefaultThreshold, entries);
    QString error;
    if (!writer.savePdf(out.filePath(QStringLiteral("screening.pdf")), &error)) qFatal("%s", qPrintable(error));
    pages = writer.document().pageCount();
  }
  state.counters["listed"] = double(entries.size());
  state.counters["pages"] = pages;
}
BENCHMARK(BM_ScreeningListPrintoutOfAYear)->Unit(benchmark::kMillisecond);

void BM_LocalNormsOfAYear(benchmark::State& state) {
  for (auto _ : state) {
    const auto group = load();
    LocalNorms::Set set;
    QString error;
    if (!LocalNorms::compute(group, QStringLiteral("bench"), {}, &set, &error)) qFatal("%s", qPrintable(error));
    benchmark::DoNotOptimize(set);
  }
}
BENCHMARK(BM_LocalNormsOfAYear)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  Bench::GuiApp app(argc, argv);
  Bench::TempDataFolder folder;
  fillArchive();
  const QString url = qEnvironmentVariable("MMPI_BENCH_DATABASE_URL");
  benchmark::AddCustomContext("store", url.isEmpty() ? "files" : "server");
  if (!url.isEmpty()) {
    QElapsedTimer clock;
    clock.start();
    Migrate::Outcome out;
    QString error;
    if (!Migrate::run(DataFolder::recordsDb(), DataFolder::keyDb(), url, &out, &error)) qFatal("%s", qPrintable(error));
    std::fprintf(stderr, "migrate: %lld records in %.1f s\n", static_cast<long long>(out.copied),
                 clock.elapsed() / 1000.0);
    Db::closeAll();
    Server::use(url);
    QSqlQuery(Db::open(url, Db::Kind::Ours)).exec(QStringLiteral("ANALYZE"));
  }
  const int rc = Bench::run(argc, argv);
  Server::useFiles();
  return rc;
}
