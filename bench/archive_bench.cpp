// Whole commands as a user runs them, on archives of 1 M and 10 M random records: the tool's score of
// one sheet, the program's first window, the overall statistics and the sample overview on the files
// and on a server (beside the sqlite3 shell and psql computing the same sums), the group's screening
// list and group report, the retest comparison, and report --all on 1 to 8 cores. Every figure is one whole process,
// started and waited for; each carries the process's peak memory and the machine's load average when it was taken.
//
// The folders and the server's databases are made once (a 10 M folder takes several GB: check the
// disk first) and kept under build/bench-archives for later runs. Run pinned to idle cores, e.g.
//   taskset -c 3 build/bench/archive_bench --benchmark_filter='Stats|Score|FirstWindow'
//   taskset -c 0-7 build/bench/archive_bench --benchmark_filter=ReportAll
// MMPI_BENCH_TOOL and MMPI_BENCH_PROGRAM measure other builds of the tool and the program on the same
// folders; MMPI_BENCH_ARCHIVES puts the folders elsewhere. The first window is timed on DISPLAY, or on
// an Xvfb of its own when none is set.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <random>
#include <vector>

namespace {
QString g_root, g_tool, g_program, g_pgDir;
// The tool that makes the folders: always this build's, whichever tool is measured.
const QString g_maker = QStringLiteral(MMPI_TOOL_PATH);

// A finished child: its exit status, wall time and peak memory.
struct Child {
  int status = -1;
  double seconds = 0;
  long peakKb = 0;
};

// Runs argv with stdin from `input` (a file, or nothing), stdout into `output` (or thrown away) and
// stderr into `errors`, on the first `cores` CPUs this benchmark may use (0: all of them).
Child run(const QStringList& argv, const QStringList& environment = {}, const QString& input = {},
          const QString& output = {}, int cores = 0, const QString& errors = {}) {
  std::vector<QByteArray> args;
  for (const QString& a : argv) args.push_back(QFile::encodeName(a));
  std::vector<char*> raw;
  for (QByteArray& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  std::vector<QByteArray> env;
  for (const QString& e : environment) env.push_back(e.toLocal8Bit());
  cpu_set_t allowed;
  sched_getaffinity(0, sizeof allowed, &allowed);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    for (QByteArray& e : env) putenv(e.data());
    if (cores > 0) {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (int c = 0, n = 0; c < CPU_SETSIZE && n < cores; ++c)
        if (CPU_ISSET(c, &allowed)) CPU_SET(c, &some), ++n;
      sched_setaffinity(0, sizeof some, &some);
    }
    const int in = open(input.isEmpty() ? "/dev/null" : QFile::encodeName(input).constData(), O_RDONLY);
    const int out = open(output.isEmpty() ? "/dev/null" : QFile::encodeName(output).constData(),
                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errors.isEmpty() ? "/dev/null" : QFile::encodeName(errors).constData(),
                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0), dup2(out, 1), dup2(err, 2);
    execvp(raw[0], raw.data());
    _exit(127);
  }
  Child c;
  rusage usage{};
  int status = 0;
  wait4(pid, &status, 0, &usage);
  c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  c.peakKb = usage.ru_maxrss;
  return c;
}

double loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

void must(bool ok, const QString& what) {
  if (!ok) qFatal("archive_bench: %s", qPrintable(what));
}

// A command run to its end during the set-up; its output.
QByteArray setUp(const QString& program, const QStringList& args, const QStringList& environment = {}) {
  QProcess p;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  for (const QString& kv : environment) e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
  p.setProcessEnvironment(e);
  p.start(program, args);
  must(p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
       program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
           QString::fromUtf8(p.readAllStandardError()));
  return p.readAllStandardOutput();
}

// The factors' columns with the largest raw score each can have.
const std::vector<std::pair<const char*, int>> kScales{{"L", 15},  {"F", 64},  {"K", 30},    {"HY", 60},   {"D", 60},
                                                       {"HS", 33}, {"Pd", 50}, {"mf-m", 60}, {"mf-f", 60}, {"Pa", 40},
                                                       {"Pt", 48}, {"Sc", 78}, {"Ma", 46},   {"Si", 70}};

// The SELECT list of the sums the statistics need, as the sqlite3 shell and psql compute them.
QString peerSums(bool server) {
  QStringList parts{QStringLiteral("count(*)"), QStringLiteral("sum(CASE WHEN \"性别\" = '男' THEN 1 ELSE 0 END)"),
                    QStringLiteral("sum(CASE WHEN \"性别\" = '女' THEN 1 ELSE 0 END)")};
  for (const auto& [name, most] : kScales) {
    const QString c = QStringLiteral("\"%1\"").arg(QLatin1String(name));
    parts << QStringLiteral("count(%1)").arg(c) << QStringLiteral("sum(%1)").arg(c)
          << QStringLiteral("sum(%1%2 * %1)").arg(c, server ? QStringLiteral("::bigint") : QString());
  }
  return QStringLiteral("SELECT %1 FROM \"user\"").arg(parts.join(QStringLiteral(", ")));
}

// A random answer sheet pool: each record's answers are 399 characters from a random place in it.
QString answerPool() {
  std::mt19937 random(399);
  QString pool;
  for (int i = 0; i < 2400; ++i) pool += QLatin1Char("120"[random() % 100 < 2 ? 2 : random() % 2]);
  return pool;
}

// The INSERT … SELECT of n random records numbered from `first`: both sexes, ages 18 to 67, test
// dates over twelve years, raw scores up to each scale's length. `series` is the row source.
QString randomRecords(bool server) {
  const QString rnd = server ? QStringLiteral("(random() * 2147483647)::int") : QStringLiteral("abs(random())");
  QStringList scores, names;
  for (const auto& [name, most] : kScales) {
    names << QStringLiteral("\"%1\"").arg(QLatin1String(name));
    scores << QStringLiteral("%1 % %2").arg(rnd).arg(most + 1);
  }
  const QString date = server ? QStringLiteral("DATE '2015-01-01' + %1 % 4380").arg(rnd)
                              : QStringLiteral("date('2015-01-01', '+' || (%1 % 4380) || ' days')").arg(rnd);
  return QStringLiteral(
             "INSERT INTO \"user\" (\"姓名\", \"性别\", \"年龄\", \"文化\", \"职业\", \"民族\", \"来源\", \"地址\", "
             "\"测试日期\", %1) SELECT '受试者' || i, CASE WHEN %2 % 2 = 0 THEN '男' ELSE '女' END, 18 + %2 % 50, "
             "'本科', '教师', '汉', CASE WHEN %2 % 3 = 0 THEN '门诊' ELSE '咨询' END, '北京市海淀区', %3, %4 FROM ")
      .arg(names.join(QStringLiteral(", ")), rnd, date, scores.join(QStringLiteral(", ")));
}

// A data folder of n random records with their answers, made once with the engine's own SQL: the
// triggers and indexes are put aside during the load and made again after it (mmpi-tool check makes
// the triggers and counts the sums).
QString folder(qint64 n) {
  const QString dir = QDir(g_root).filePath(QStringLiteral("records-%1").arg(n));
  if (QFileInfo::exists(QDir(dir).filePath(QStringLiteral("ready")))) return dir;
  QDir(dir).removeRecursively();
  setUp(g_maker, {QStringLiteral("init"), dir});
  if (n > 0) {
    const QString name = QStringLiteral("load");
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
      db.setDatabaseName(QDir(dir).filePath(QStringLiteral("testdb.db")));
      must(db.open(), db.lastError().text());
      QSqlQuery q(db);
      QStringList indexes, drops;
      must(
          q.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = 'user' AND sql IS NOT NULL "
                                "AND type IN ('index', 'trigger')")),
          q.lastError().text());
      while (q.next()) {
        if (q.value(0).toString() == QLatin1String("index")) indexes << q.value(2).toString();
        drops << QStringLiteral("DROP %1 \"%2\"").arg(q.value(0).toString(), q.value(1).toString());
      }
      for (const QString& s : drops) must(q.exec(s), q.lastError().text());
      for (const char* s : {"PRAGMA synchronous=OFF", "PRAGMA cache_size=-400000", "BEGIN"})
        must(q.exec(QLatin1String(s)), q.lastError().text());
      must(q.exec(randomRecords(false) +
                  QStringLiteral("(WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < %1) "
                                 "SELECT i FROM c)")
                      .arg(n)),
           q.lastError().text());
      q.prepare(
          QStringLiteral("INSERT INTO \"user_answers\" SELECT \"ID\", substr(?, 1 + abs(random()) % 2000, 399) "
                         "FROM \"user\""));
      q.addBindValue(answerPool());
      must(q.exec(), q.lastError().text());
      for (const QString& s : indexes) must(q.exec(s), q.lastError().text());
      must(q.exec(QStringLiteral("COMMIT")), q.lastError().text());
      q = QSqlQuery();
      db.close();
    }
    QSqlDatabase::removeDatabase(name);
    setUp(g_maker, {QStringLiteral("check"), QStringLiteral("--data-dir"), dir});
  }
  QFile ready(QDir(dir).filePath(QStringLiteral("ready")));
  must(ready.open(QIODevice::WriteOnly), QStringLiteral("ready"));
  return dir;
}

// The benchmark's PostgreSQL cluster under the archives, started when it is not running.
QString cluster() {
  static QString url;
  if (!url.isEmpty()) return url;
  const QString script = QStringLiteral(MMPI_SOURCE_DIR "/scripts/pg-cluster");
  if (!QFileInfo::exists(QDir(g_pgDir).filePath(QStringLiteral("data/PG_VERSION"))))
    setUp(script, {QStringLiteral("start"), g_pgDir});
  else if (!QFileInfo::exists(QDir(g_pgDir).filePath(QStringLiteral("data/postmaster.pid"))))
    setUp(script, {QStringLiteral("resume"), g_pgDir});
  url = QString::fromUtf8(setUp(script, {QStringLiteral("url"), g_pgDir})).trimmed();
  qputenv("PGPASSFILE", QFile::encodeName(QDir(g_pgDir).filePath(QStringLiteral("pgpass"))));
  return url;
}

QString psql(const QString& url, const QString& sql) {
  return QString::fromUtf8(setUp(
      QStringLiteral("psql"), {url, QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                               QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-At"), QStringLiteral("-c"), sql}));
}

// A database of n random records on the cluster, set up by the tool and loaded by the server itself.
QString serverDatabase(qint64 n) {
  const QString base = cluster();
  const QString name = QStringLiteral("bench_%1").arg(n);
  QString url = base;
  url.replace(QStringLiteral("/mmpi?"), QStringLiteral("/%1?").arg(name));
  if (psql(base, QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'").arg(name)).trimmed() == u"1" &&
      psql(url, QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'bench_ready'")).trimmed() == u"1")
    return url;
  psql(base, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
  psql(base, QStringLiteral("CREATE DATABASE %1").arg(name));
  const QString dir = folder(0);
  setUp(g_maker, {QStringLiteral("--database"), url, QStringLiteral("--data-dir"), dir, QStringLiteral("stats")});
  const QString triggers = psql(url, QStringLiteral("SELECT string_agg(tgname, ',') FROM pg_trigger WHERE tgrelid = "
                                                    "'\"user\"'::regclass AND NOT tgisinternal"))
                               .trimmed();
  for (const QString& t : triggers.split(QLatin1Char(','), Qt::SkipEmptyParts))
    psql(url, QStringLiteral("DROP TRIGGER \"%1\" ON \"user\"").arg(t));
  psql(url, randomRecords(true) + QStringLiteral("generate_series(1, %1) i").arg(n));
  psql(url, QStringLiteral("VACUUM ANALYZE \"user\""));
  setUp(g_maker, {QStringLiteral("--database"), url, QStringLiteral("--data-dir"), dir, QStringLiteral("check")});
  psql(url, QStringLiteral("CREATE TABLE bench_ready ()"));
  return url;
}

void report(benchmark::State& state, const Child& c) {
  if (c.status != 0) state.SkipWithError("the command failed");
  state.counters["peak_MB"] = double(c.peakKb) / 1024.0;
  state.counters["load1"] = loadAverage();
}

// Times one whole command per iteration.
template <class Make>
void timeCommand(benchmark::State& state, Make make) {
  Child last;
  for (auto _ : state) {
    last = make();
    state.SetIterationTime(last.seconds);
    if (last.status != 0) break;
  }
  report(state, last);
}

qint64 recordsOf(const benchmark::State& state) { return state.range(0); }

void BM_ToolScoreOneSheet(benchmark::State& state) {
  const QString dir = folder(recordsOf(state));
  QTemporaryDir tmp;
  const QString sheet = tmp.filePath(QStringLiteral("sheet"));
  QFile f(sheet);
  must(f.open(QIODevice::WriteOnly), sheet);
  f.write(QStringLiteral("女\t").toUtf8() + answerPool().left(399).toLatin1() + '\n');
  f.close();
  timeCommand(state, [&] {
    return run({g_tool, QStringLiteral("score"), QStringLiteral("--data-dir"), dir}, {}, sheet);
  });
}
BENCHMARK(BM_ToolScoreOneSheet)
    ->Arg(0)
    ->Arg(1000000)
    ->Arg(10000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_ToolStats(benchmark::State& state) {
  const QString dir = folder(recordsOf(state));
  timeCommand(state, [&] { return run({g_tool, QStringLiteral("stats"), QStringLiteral("--data-dir"), dir}); });
}
BENCHMARK(BM_ToolStats)
    ->Arg(0)
    ->Arg(1000000)
    ->Arg(10000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The peer: the sqlite3 shell computing the same sums over every record, and reading the kept ones.
void BM_Sqlite3ShellSums(benchmark::State& state) {
  const QString db = QDir(folder(recordsOf(state))).filePath(QStringLiteral("testdb.db"));
  timeCommand(state, [&] { return run({QStringLiteral("sqlite3"), db, peerSums(false)}); });
}
BENCHMARK(BM_Sqlite3ShellSums)
    ->Arg(1000000)
    ->Arg(10000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_Sqlite3ShellKeptSums(benchmark::State& state) {
  const QString db = QDir(folder(recordsOf(state))).filePath(QStringLiteral("testdb.db"));
  timeCommand(state, [&] { return run({QStringLiteral("sqlite3"), db, QStringLiteral("SELECT * FROM mmpi_stats")}); });
}
BENCHMARK(BM_Sqlite3ShellKeptSums)
    ->Arg(1000000)
    ->Arg(10000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_ServerStats(benchmark::State& state) {
  const QString url = serverDatabase(recordsOf(state));
  const QString dir = folder(0);
  timeCommand(state, [&] {
    return run({g_tool, QStringLiteral("--database"), url, QStringLiteral("--data-dir"), dir, QStringLiteral("stats")});
  });
}
BENCHMARK(BM_ServerStats)->Arg(1000000)->Arg(10000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PsqlSums(benchmark::State& state) {
  const QString url = serverDatabase(recordsOf(state));
  timeCommand(state, [&] {
    return run({QStringLiteral("psql"), url, QStringLiteral("-X"), QStringLiteral("-Atc"), peerSums(true)});
  });
}
BENCHMARK(BM_PsqlSums)->Arg(1000000)->Arg(10000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PsqlKeptSums(benchmark::State& state) {
  const QString url = serverDatabase(recordsOf(state));
  timeCommand(state, [&] {
    return run({QStringLiteral("psql"), url, QStringLiteral("-X"), QStringLiteral("-Atc"),
                QStringLiteral("SELECT * FROM mmpi_stats")});
  });
}
BENCHMARK(BM_PsqlKeptSums)->Arg(1000000)->Arg(10000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// mmpi-tool group over one year of the archive with these options, on the files, or on the server
// with the second argument 1.
QStringList groupOfAYear(const benchmark::State& state, const QStringList& options) {
  QStringList args{g_tool,
                   QStringLiteral("group"),
                   QStringLiteral("--data-dir"),
                   folder(state.range(1) ? 0 : recordsOf(state)),
                   QStringLiteral("--from"),
                   QStringLiteral("2024-01-01"),
                   QStringLiteral("--to"),
                   QStringLiteral("2024-12-31")};
  args << options;
  if (state.range(1)) args << QStringLiteral("--database") << serverDatabase(recordsOf(state));
  return args;
}

// Its screening list.
void BM_GroupScreenOneYear(benchmark::State& state) {
  const QStringList args = groupOfAYear(state, {QStringLiteral("--screen")});
  timeCommand(state, [&] { return run(args); });
}
BENCHMARK(BM_GroupScreenOneYear)
    ->Args({1000000, 0})
    ->Args({10000000, 0})
    ->Args({1000000, 1})
    ->Args({10000000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Its group report as a PDF.
void BM_GroupReportOneYear(benchmark::State& state) {
  QTemporaryDir out;
  const QStringList args = groupOfAYear(
      state, {QStringLiteral("--report"), QStringLiteral("--pdf"), out.filePath(QStringLiteral("group.pdf"))});
  timeCommand(state, [&] { return run(args); });
}
BENCHMARK(BM_GroupReportOneYear)
    ->Args({1000000, 0})
    ->Args({10000000, 0})
    ->Args({1000000, 1})
    ->Args({10000000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The retest comparison of three tests of one subject: the first record, one in the middle and the
// last, made one person's once (the same name and sex) on the files and on the server.
void BM_ReportCompare(benchmark::State& state) {
  const qint64 n = recordsOf(state);
  const QStringList ids{QStringLiteral("7"), QString::number(n / 2), QString::number(n)};
  const QString same =
      QStringLiteral(
          "UPDATE \"user\" SET \"姓名\" = (SELECT \"姓名\" FROM \"user\" WHERE \"ID\" = 7), \"性别\" = "
          "(SELECT \"性别\" FROM \"user\" WHERE \"ID\" = 7) WHERE \"ID\" IN (%1)")
          .arg(ids.join(QLatin1Char(',')));
  const QString dir = folder(state.range(1) ? 0 : n);
  QStringList args{g_tool, QStringLiteral("report"),    QStringLiteral("--data-dir"),
                   dir,    QStringLiteral("--compare"), ids.join(QLatin1Char(','))};
  if (state.range(1)) {
    const QString url = serverDatabase(n);
    psql(url, same);
    args << QStringLiteral("--database") << url;
  } else {
    setUp(QStringLiteral("sqlite3"), {QDir(dir).filePath(QStringLiteral("testdb.db")), same});
  }
  QTemporaryDir out;
  args << QStringLiteral("--pdf") << out.filePath(QStringLiteral("compare.pdf"));
  timeCommand(state, [&] { return run(args); });
}
BENCHMARK(BM_ReportCompare)
    ->Args({1000000, 0})
    ->Args({10000000, 0})
    ->Args({1000000, 1})
    ->Args({10000000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The program from its start until its first window is mapped on the X display, then closed as a
// user closes it (so that its next start is a clean one).
void BM_FirstWindow(benchmark::State& state) {
  const QString dir = folder(recordsOf(state));
  static QProcess* xvfb = nullptr;
  QString display = qEnvironmentVariable("DISPLAY");
  if (display.isEmpty()) {
    display = QStringLiteral(":%1").arg(qEnvironmentVariable("MMPI_BENCH_DISPLAY", QStringLiteral("87")));
    if (!xvfb) {
      xvfb = new QProcess;
      xvfb->start(QStringLiteral("Xvfb"),
                  {display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp")});
      QThread::msleep(1500);
    }
  }
  xcb_connection_t* x = xcb_connect(display.toLocal8Bit().constData(), nullptr);
  if (xcb_connection_has_error(x)) {
    state.SkipWithError("no X display");
    return;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
  auto atom = [&](const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
  };
  const xcb_atom_t protocols = atom("WM_PROTOCOLS"), closeAtom = atom("WM_DELETE_WINDOW");
  xcb_flush(x);
  QTemporaryDir runtime, config;
  const QStringList environment{QStringLiteral("DISPLAY=") + display, QStringLiteral("MMPI_DATA_DIR=") + dir,
                                QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path(),
                                QStringLiteral("XDG_CONFIG_HOME=") + config.path(),
                                QStringLiteral("QT_QPA_PLATFORM=xcb")};
  for (auto _ : state) {
    std::vector<QByteArray> env;
    for (const QString& e : environment) env.push_back(e.toLocal8Bit());
    const QByteArray program = QFile::encodeName(g_program);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      for (QByteArray& e : env) putenv(e.data());
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0), dup2(null, 1), dup2(null, 2);
      execl(program.constData(), program.constData(), static_cast<char*>(nullptr));
      _exit(127);
    }
    xcb_window_t shown = 0;
    while (!shown) {
      xcb_generic_event_t* e = xcb_wait_for_event(x);
      if (!e) break;
      if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
        auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
        if (!m->override_redirect) shown = m->window;
      }
      free(e);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Closed from the window manager's close button, as a user would.
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = shown;
    close.type = protocols;
    close.data.data32[0] = closeAtom;
    close.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x, 0, shown, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
    xcb_flush(x);
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
      if (waited == 500) kill(pid, SIGKILL);
      QThread::msleep(10);
    }
    // Drain the events of the closing.
    while (xcb_generic_event_t* e = xcb_poll_for_event(x)) free(e);
  }
  xcb_disconnect(x);
  state.counters["load1"] = loadAverage();
}
BENCHMARK(BM_FirstWindow)
    ->Arg(0)
    ->Arg(1000000)
    ->Arg(10000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// report --all of a folder of 2,000 records on 1, 2, 4 and 8 of the cores this benchmark may use;
// items per second is reports per second.
void BM_ReportAll(benchmark::State& state) {
  const QString dir = folder(2000);
  QTemporaryDir out;
  const int cores = int(state.range(0));
  timeCommand(state, [&] {
    QDir(out.path()).removeRecursively();
    return run({g_tool, QStringLiteral("report"), QStringLiteral("--all"), QStringLiteral("--out"), out.path(),
                QStringLiteral("--data-dir"), dir},
               {}, {}, {}, cores);
  });
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_ReportAll)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  g_root = qEnvironmentVariable("MMPI_BENCH_ARCHIVES", QStringLiteral(MMPI_BUILD_DIR "/bench-archives"));
  QDir().mkpath(g_root);
  g_pgDir = QDir(g_root).filePath(QStringLiteral("pg"));
  g_tool = qEnvironmentVariable("MMPI_BENCH_TOOL", QStringLiteral(MMPI_TOOL_PATH));
  g_program = qEnvironmentVariable("MMPI_BENCH_PROGRAM", QStringLiteral(MMPI_PROGRAM_PATH));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
