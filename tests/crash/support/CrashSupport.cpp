// Processes under fault injection, folder copies and descriptions.
#include "support/CrashSupport.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace {
// The file operations whose every call is a crash point.
const QStringList kOperations{QStringLiteral("open"),     QStringLiteral("openat"),    QStringLiteral("write"),
                              QStringLiteral("pwrite64"), QStringLiteral("fsync"),     QStringLiteral("fdatasync"),
                              QStringLiteral("rename"),   QStringLiteral("renameat"),  QStringLiteral("renameat2"),
                              QStringLiteral("unlink"),   QStringLiteral("unlinkat"),  QStringLiteral("link"),
                              QStringLiteral("linkat"),   QStringLiteral("ftruncate"), QStringLiteral("mkdir")};

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

QString toolPath() { return qEnvironmentVariable("MMPI_TOOL"); }
QString driverPath() { return qEnvironmentVariable("MMPI_CRASH_DRIVER"); }
QString stracePath() { return qEnvironmentVariable("MMPI_STRACE"); }

Proc run(const QStringList& argv, const QString& outFile) {
  std::vector<QByteArray> bytes;
  for (const QString& a : argv) bytes.push_back(QFile::encodeName(a));
  std::vector<char*> raw;
  for (QByteArray& b : bytes) raw.push_back(b.data());
  raw.push_back(nullptr);
  const QByteArray out = QFile::encodeName(outFile), err = QFile::encodeName(outFile + QStringLiteral(".err"));
  Proc result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return result;
  if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.err = QString::fromUtf8(readAll(outFile + QStringLiteral(".err")));
  return result;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

QByteArray answerSheets(const QString& prefix, int n) {
  QByteArray out;
  for (int i = 0; i < n; ++i) {
    const QString personal = QStringLiteral("%1%2\t%3\t%4\t本科\t教师\t汉\t2026-12-%5\t门诊\t北京")
                                 .arg(prefix)
                                 .arg(i + 1)
                                 .arg(i % 2 ? QStringLiteral("女") : QStringLiteral("男"))
                                 .arg(20 + i)
                                 .arg(10 + i);
    QByteArray answers(399, '1');
    for (int k = 0; k < 399; ++k) answers[k] = "120"[(k * 7 + i) % 3];
    out += personal.toUtf8() + '\t' + answers + '\n';
  }
  return out;
}

bool copyFolder(const QString& from, const QString& to, const QStringList& names) {
  if (!QDir().mkpath(to)) return false;
  QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString rel = QDir(from).relativeFilePath(file);
    if (!names.isEmpty() && !names.contains(rel)) continue;
    const QString target = QDir(to).filePath(rel);
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (!QFile::copy(file, target)) return false;
  }
  return true;
}

QString tableHash(QSqlDatabase& db, const QString& sql, const QStringList& skipped) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.exec(sql)) return QStringLiteral("unreadable");
  QCryptographicHash h(QCryptographicHash::Sha1);
  int rows = 0;
  while (q.next()) {
    ++rows;
    for (int i = 0; i < q.record().count(); ++i)
      if (!skipped.contains(q.record().fieldName(i))) h.addData((q.value(i).toString() + QLatin1Char('\x1f')).toUtf8());
    h.addData("\x1e");
  }
  if (q.lastError().isValid()) return QStringLiteral("unreadable");
  return QStringLiteral("%1 rows %2").arg(rows).arg(QString::fromLatin1(h.result().toHex().left(12)));
}

namespace {

QString metaValue(QSqlDatabase& db, const char* key) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT \"value\" FROM \"mmpi_meta\" WHERE \"key\" = ?"));
  q.addBindValue(QLatin1String(key));
  return q.exec() && q.next() ? q.value(0).toString() : QString();
}
}  // namespace

QString describe(const QString& folder) {
  QStringList out;
  QString stamps[2];
  for (int k = 0; k < 2; ++k) {
    const QString name = k == 0 ? QStringLiteral("testdb.db") : QStringLiteral("db2.db");
    const QString path = QDir(folder).filePath(name);
    if (!QFileInfo::exists(path)) {
      out << name + QStringLiteral(" missing");
      continue;
    }
    const QString connection = QStringLiteral("describe-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
      db.setDatabaseName(path);
      if (!db.open()) {
        out << name + QStringLiteral(" cannot be opened");
      } else if (k == 0) {
        out << QStringLiteral("user: ") + tableHash(db, QStringLiteral("SELECT * FROM \"user\" ORDER BY \"ID\""));
        out << QStringLiteral("items: ") +
                   tableHash(db, QStringLiteral(
                                     "SELECT \"ID\", \"Question\", \"keys\" FROM \"Achievement\" ORDER BY \"ID\""));
        out << QStringLiteral("norms: ") +
                   tableHash(db, QStringLiteral("SELECT * FROM \"Tfen\" UNION ALL SELECT * FROM \"chTfen\""));
        out << QStringLiteral("dataset: ") + metaValue(db, "dataset");
        stamps[0] = metaValue(db, "dataset_stamp");
      } else {
        out << QStringLiteral("key: ") + tableHash(db, QStringLiteral("SELECT * FROM \"tab1\" ORDER BY rowid"));
        stamps[1] = metaValue(db, "dataset_stamp");
      }
      db.close();
    }
    QSqlDatabase::removeDatabase(connection);
  }
  out << QStringLiteral("stamps agree: %1")
             .arg(!stamps[0].isEmpty() && stamps[0] == stamps[1] ? QLatin1String("yes") : QLatin1String("no"));
  const QString data = QDir(folder).filePath(QStringLiteral("data"));
  out << (QFileInfo::exists(data)
              ? QStringLiteral("data: ") +
                    QString::fromLatin1(
                        QCryptographicHash::hash(readAll(data), QCryptographicHash::Sha1).toHex().left(12))
              : QStringLiteral("data missing"));
  return out.join(QLatin1Char('\n'));
}

namespace {
struct Tally {
  int points = 0, killed = 0;
  std::map<QString, int> right, after;  // state right after the kill / after the next start
};

bool switchPending(const QString& dir) {
  return QFileInfo::exists(QDir(dir).filePath(QStringLiteral("switch.journal")));
}

// Calls of each operation in a clean run, from strace's summary.
std::map<QString, int> countCalls(const QString& dir, const QStringList& command, const QString& root, bool* ok) {
  const QString summary = QDir(root).filePath(QStringLiteral("calls.txt"));
  QStringList argv{stracePath(),          QStringLiteral("-f"),
                   QStringLiteral("-qq"), QStringLiteral("-c"),
                   QStringLiteral("-o"),  summary,
                   QStringLiteral("-e"),  QStringLiteral("trace=") + kOperations.join(QLatin1Char(','))};
  const Proc p = run(argv + command, QDir(root).filePath(QStringLiteral("clean.out")));
  *ok = p.code == 0;
  std::map<QString, int> calls;
  for (const QByteArray& line : readAll(summary).split('\n')) {
    const QList<QByteArray> f = line.simplified().split(' ');
    if (f.size() < 5 || !kOperations.contains(QString::fromLatin1(f.last()))) continue;
    calls[QString::fromLatin1(f.last())] = f[3].toInt();
  }
  Q_UNUSED(dir);
  return calls;
}
}  // namespace

CrashReport crashEveryPoint(const QString& root, const QString& base,
                            const std::function<QStringList(const QString& dir)>& command,
                            const std::function<QString(const QString& dir)>& state) {
  CrashReport report;
  const QString oldState = state(base);
  const QString clean = QDir(root).filePath(QStringLiteral("clean"));
  QDir(clean).removeRecursively();
  copyFolder(base, clean);
  bool cleanOk = false;
  const std::map<QString, int> calls = countCalls(clean, command(clean), root, &cleanOk);
  const QString newState = state(clean);
  if (!cleanOk || newState == oldState) {
    report.failures << QStringLiteral("the clean run did not change the folder or failed:\n") +
                           QString::fromUtf8(readAll(QDir(root).filePath(QStringLiteral("clean.out.err"))));
    return report;
  }

  std::vector<std::pair<QString, int>> tasks;
  for (const auto& [op, n] : calls)
    for (int k = 1; k <= n; ++k) tasks.emplace_back(op, k);
  std::map<QString, Tally> tallies;
  std::mutex lock;
  std::atomic<size_t> next{0};
  auto classify = [&](const QString& state) {
    return state == oldState ? QStringLiteral("old") : state == newState ? QStringLiteral("new") : QString();
  };
  auto worker = [&](int id) {
    const QString dir = QDir(root).filePath(QStringLiteral("trial-%1").arg(id));
    for (size_t i = next++; i < tasks.size(); i = next++) {
      const auto& [op, k] = tasks[i];
      QDir(dir).removeRecursively();
      copyFolder(base, dir);
      const QString out = dir + QStringLiteral(".out");
      const Proc p =
          run(QStringList{stracePath(), QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                          QStringLiteral("/dev/null"), QStringLiteral("-e"), QStringLiteral("trace=") + op,
                          QStringLiteral("-e"), QStringLiteral("inject=%1:signal=KILL:when=%2").arg(op).arg(k)} +
                  command(dir),
              out);
      const bool killed = p.signal == SIGKILL || p.code == 128 + SIGKILL;
      QString right = switchPending(dir) ? QStringLiteral("switch pending") : classify(state(dir));
      const QString rightText = right.isEmpty() ? state(dir) : QString();
      // The next start: the tool runs its start-up (recovery, checks) and reads the records.
      const Proc next =
          run({toolPath(), QStringLiteral("stats"), QStringLiteral("--data-dir"), dir}, out + QStringLiteral(".next"));
      const QString afterText = state(dir);
      const QString after = classify(afterText);
      std::lock_guard<std::mutex> hold(lock);
      Tally& t = tallies[op];
      ++t.points;
      if (killed) ++t.killed;
      ++t.right[right.isEmpty() ? QStringLiteral("MIXED") : right];
      ++t.after[after.isEmpty() ? QStringLiteral("MIXED") : after];
      const QString where = QStringLiteral("%1 call %2 (%3): ")
                                .arg(op)
                                .arg(k)
                                .arg(killed ? QLatin1String("killed") : QLatin1String("not killed"));
      if (right.isEmpty())
        report.failures << where + QStringLiteral("right after the kill neither old nor new:\n") + rightText;
      if (next.code != 0) report.failures << where + QStringLiteral("the next start failed: ") + next.err;
      if (after.isEmpty())
        report.failures << where + QStringLiteral("after the next start neither old nor new:\n") + afterText;
      // A switch the next start completed or undid is told in plain words, naming the set in use.
      if (right == QLatin1String("switch pending") && !after.isEmpty()) {
        const bool told =
            next.err.contains(after == QLatin1String("new") ? QStringLiteral("现已补完")
                                                            : QStringLiteral("已经撤销")) &&
            (next.err.contains(QStringLiteral("演示数据")) || next.err.contains(QStringLiteral("授权数据")));
        if (!told) report.failures << where + QStringLiteral("the next start did not say what it found: ") + next.err;
      }
    }
  };
  const int wanted = qEnvironmentVariableIntValue("MMPI_CRASH_WORKERS");
  const int workers = std::clamp(wanted > 0 ? wanted : 1, 1, std::max(1, int(std::thread::hardware_concurrency())));
  std::vector<std::thread> threads;
  for (int i = 0; i < workers; ++i) threads.emplace_back(worker, i);
  for (std::thread& t : threads) t.join();

  for (const auto& [op, t] : tallies) {
    QStringList right, after;
    for (const auto& [state, n] : t.right) right << QStringLiteral("%1 %2").arg(state).arg(n);
    for (const auto& [state, n] : t.after) after << QStringLiteral("%1 %2").arg(state).arg(n);
    std::printf("%-10s %4d crash points (%d killed); right after: %s; after the next start: %s\n",
                op.toUtf8().constData(), t.points, t.killed, right.join(QStringLiteral(", ")).toUtf8().constData(),
                after.join(QStringLiteral(", ")).toUtf8().constData());
    report.points += t.points;
  }
  std::fflush(stdout);
  return report;
}
