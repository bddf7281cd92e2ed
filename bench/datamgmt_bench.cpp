// Timings of data management: ">>" of 100,000 records into a new file, reading the target grid again,
// and a backup of a records database of 1,000,000 records, plain and protected by a passphrase (with
// the check a restore makes of the protected one).
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/transfer/BackupRestore.h"
#include "core/transfer/TableModel.h"
#include "core/transfer/Transfer.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// A data folder whose `user` table holds n records.
class Folder {
 public:
  // The folder path is set before ensure() and Db::open(), since both work on the folder that
  // DataFolder currently points to. Building the rows takes no benchmark time, because each
  // benchmark creates its Folder ahead of its timed loop.
  explicit Folder(int records) {
    DataFolder::setPath(dir_.path());
    QString error;
    if (!DataFolder::ensure(&error)) qFatal("%s", qPrintable(error));
    QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
    // One transaction around all the inserts; otherwise each row would be committed on its own,
    // which is very slow for a million rows.
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO \"user\" (\"姓名\", \"性别\", \"年龄\", \"文化\", \"职业\", \"民族\", \"来源\", \"地址\", "
        "\"测试日期\", \"L\", \"F\", \"K\", \"HY\", \"D\", \"HS\", \"Pd\", \"mf-m\", \"mf-f\", \"Pa\", \"Pt\", \"Sc\", "
        "\"Ma\", \"Si\") VALUES (?, ?, ?, '大学', '教师', '汉', '本市', '某路 1 号', '2024-03-01', ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < records; ++i) {
      q.bindValue(0, QStringLiteral("受测者%1").arg(i));
      q.bindValue(1, i % 2 ? QStringLiteral("男") : QStringLiteral("女"));
      q.bindValue(2, 18 + i % 60);
      // The 14 raw scores follow the three personal values, so k = 0..13 binds placeholders 3..16.
      // Values stay in 0..39: record 39 gets 39 for k = 0 and 0 for k = 1.
      for (int k = 0; k < 14; ++k) q.bindValue(3 + k, (i + k) % 40);
      q.exec();
    }
    db.commit();
  }
  QString path(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
};

void CopyAllIntoNewFile(benchmark::State& state) {
  Folder folder(int(state.range(0)));
  int n = 0;
  for (auto _ : state) {
    // Counting n up gives every iteration a target name of its own: export1.db, export2.db,
    // export3.db.
    TransferStateRecord transfer{
        QStringLiteral("export"), QStringLiteral("create"), folder.path(QStringLiteral("export%1.db").arg(++n)), {}};
    Transfer::Side source, target;
    QString error;
    if (!Transfer::OpenForExport(transfer, &source, &target, &error)) state.SkipWithError(qPrintable(error));
    const Transfer::Outcome out = Transfer::CopyAllRows(source, target);
    // A copy that reports success but moved fewer rows than the folder holds also counts as an
    // error.
    if (!out.ok || out.done != state.range(0)) state.SkipWithError(qPrintable(out.error));
    {
      // The inner scope destroys the grid before the sides it reads from are reset below.
      TableModel grid(target, true);
      grid.reload();
      benchmark::DoNotOptimize(grid.index(0, 1).data());
    }
    state.PauseTiming();
    // Both sides are dropped first, so that they no longer hold the target when it is released and
    // its file removed.
    source = {};
    target = {};
    Transfer::releaseFile(transfer.other_db_path);
    QFile::remove(transfer.other_db_path);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(CopyAllIntoNewFile)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BackUpRecords(benchmark::State& state) {
  Folder folder(int(state.range(0)));
  QTemporaryDir store;
  for (auto _ : state) {
    QString made, error;
    if (!BackupRestore::backup(store.path(), &made, &error)) state.SkipWithError(qPrintable(error));
    // Removing the backup is not timed, and it keeps full copies from piling up in the store.
    state.PauseTiming();
    QDir(made).removeRecursively();
    state.ResumeTiming();
  }
  state.counters["bytes"] = double(QFileInfo(DataFolder::recordsDb()).size());
}
// With a fixed iteration count the library need not rerun the function to find one, which would
// rebuild the million records each time.
BENCHMARK(BackUpRecords)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// At the real cost of the key derivation (about a second of it each time).
void BackUpAndCheckProtected(benchmark::State& state) {
  Folder folder(int(state.range(0)));
  QTemporaryDir store;
  const QString passphrase = QStringLiteral("基准测试的备份密码");
  double backupMs = 0, checkMs = 0;
  for (auto _ : state) {
    QString made, error;
    QElapsedTimer t;
    t.start();
    if (!BackupRestore::backup(store.path(), &made, &error, QDateTime::currentDateTime(), passphrase))
      state.SkipWithError(qPrintable(error));
    // restart() returns the time so far and starts again from zero, so checkMs covers the check
    // alone.
    backupMs += double(t.restart());
    if (!BackupRestore::check(made, &error, passphrase)) state.SkipWithError(qPrintable(error));
    checkMs += double(t.elapsed());
    state.PauseTiming();
    QDir(made).removeRecursively();
    state.ResumeTiming();
  }
  state.counters["bytes"] = double(QFileInfo(DataFolder::recordsDb()).size());
  // Means per iteration; the benchmark's own time is for backup and check together.
  state.counters["backup_ms"] = backupMs / double(state.iterations());
  state.counters["check_ms"] = checkMs / double(state.iterations());
}
BENCHMARK(BackUpAndCheckProtected)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Qt's SQL drivers need an application object; without widgets the core one is enough.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
