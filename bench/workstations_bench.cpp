// Forty workstations (processes) on one server, each answering an item every 250 ms for a whole
// test: the time from the key press to the answer committed, and whether every answer arrived.
// MMPI_BENCH_DATABASE_URL names the database (set up on first use); MMPI_BENCH_SEATS and
// MMPI_BENCH_INTERVAL_MS change the forty and the 250 ms.
#include "core/store/Cursor.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// One seat: answers the 399 items at the interval and prints each commit's microseconds.
int seat(const QString& name, int intervalMs) {
  qputenv("MMPI_WORKSTATION", name.toUtf8());
  QTemporaryDir dir;
  DataFolder::setPath(dir.path());
  QString error;
  Cursor items;
  if (!DataFolder::ensure(&error) || !items.open(DataFolder::recordsDb(), QStringLiteral("Achievement"), &error)) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return 1;
  }
  QElapsedTimer clock;
  clock.start();
  for (int k = 0; k < 399; ++k) {
    const qint64 due = qint64(k) * intervalMs;
    if (clock.elapsed() < due) QThread::msleep(ulong(due - clock.elapsed()));
    QElapsedTimer press;
    press.start();
    items.edit();
    items.setField(QStringLiteral("keys"), k % 2 ? QStringLiteral("是") : QStringLiteral("否"));
    if (!items.update(&error)) {
      std::fprintf(stderr, "%s\n", error.toUtf8().constData());
      return 1;
    }
    std::printf("%lld\n", static_cast<long long>(press.nsecsElapsed() / 1000));
    items.moveNext();
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString url = qEnvironmentVariable("MMPI_BENCH_DATABASE_URL");
  if (url.isEmpty()) {
    std::fputs("MMPI_BENCH_DATABASE_URL must name a PostgreSQL database\n", stderr);
    return 1;
  }
  Server::use(url);
  const int interval = qEnvironmentVariableIntValue("MMPI_BENCH_INTERVAL_MS") ?: 250;
  const QStringList args = app.arguments();
  if (args.size() == 3 && args[1] == QLatin1String("--seat")) return seat(args[2], interval);

  const int seats = qEnvironmentVariableIntValue("MMPI_BENCH_SEATS") ?: 40;
  {
    // Set up once, before the seats start together.
    QTemporaryDir dir;
    DataFolder::setPath(dir.path());
    QString error;
    if (!DataFolder::ensure(&error)) {
      std::fprintf(stderr, "%s\n", error.toUtf8().constData());
      return 1;
    }
    Db::closeAll();
  }
  std::vector<QProcess*> runs;
  for (int s = 0; s < seats; ++s) {
    auto* p = new QProcess;
    p->start(app.applicationFilePath(), {QStringLiteral("--seat"), QStringLiteral("bench-seat-%1").arg(s)});
    runs.push_back(p);
  }
  std::vector<long long> us;
  int failed = 0;
  for (QProcess* p : runs) {
    p->waitForFinished(-1);
    if (p->exitCode() != 0) {
      ++failed;
      std::fputs(p->readAllStandardError().constData(), stderr);
    }
    for (const QByteArray& line : p->readAllStandardOutput().split('\n'))
      if (!line.isEmpty()) us.push_back(line.toLongLong());
    delete p;
  }
  std::sort(us.begin(), us.end());
  QString error;
  QSqlQuery q(Db::open(url, Db::Kind::Ours, &error));
  q.exec(QStringLiteral("SELECT count(*) FROM mmpi_answers WHERE workstation LIKE 'bench-seat-%'"));
  const long long stored = q.next() ? q.value(0).toLongLong() : -1;
  auto at = [&](double f) { return us.empty() ? 0.0 : us[size_t(f * double(us.size() - 1))] / 1000.0; };
  std::printf("seats %d, interval %d ms, answers %zu (stored %lld of %d), failed seats %d\n", seats, interval,
              us.size(), stored, seats * 399, failed);
  std::printf("key press to committed: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", at(0.5), at(0.99), at(1.0));
  return failed == 0 && stored == seats * 399 ? 0 : 1;
}
