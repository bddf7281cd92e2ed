// mmpi-tool score: answer sheets from a file or standard input, one JSON line of scores for each.
#include "cli/ToolCommands.h"
#include "core/base/FactorOrder.h"
#include "core/records/LocalNormSets.h"
#include "core/records/SaveRecord.h"
#include "core/records/StoredAnswers.h"
#include "core/scoring/SheetScorer.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {
constexpr size_t kInput = size_t(1) << 22;   // the longest line read
constexpr size_t kRead = size_t(1) << 20;    // bytes read at a time
constexpr size_t kOutput = size_t(1) << 20;  // bytes written at a time
constexpr size_t kWindow = size_t(1) << 22;  // bytes of a mapped file made ready at a time
constexpr long long kMaxMessages = 100;      // after this many faulty lines only the total is given

// --save: each good sheet becomes a record of `user`, all of them in one transaction.
struct Saver {
  QSqlQuery insert;
  bool prepared = false;
  bool returning = false;  // the insert returns the record's number (the server)
  bool lost = false;       // the engine rolled the transaction back by itself: nothing more may be written
  qint64 lastBefore = 0;   // the highest serial number before the run
  QString lostWhy;
  CurrentTestRecord test;
  std::string sheet;  // "sex\tanswers" rebuilt from the personal-data columns

  bool open(QString* error) {
    test.snapshot_names = FactorOrder::typeStrings();
    QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, error);
    if (!db.isValid()) return false;
    insert = QSqlQuery(db);
    QSqlError refused;
    if (!Db::begin(db, &refused)) {
      if (error) *error = QStringLiteral("无法开始写入记录：%1").arg(Db::failureText(db, Db::describe(refused)));
      return false;
    }
    QSqlQuery last(db);
    if (!last.exec(QStringLiteral("SELECT coalesce(max(\"ID\"), 0) FROM \"user\"")) || !last.next()) {
      if (error) *error = QStringLiteral("无法读取记录：%1").arg(Db::describe(last.lastError()));
      db.rollback();
      return false;
    }
    lastBefore = last.value(0).toLongLong();
    return true;
  }
  bool commit(QString* why) {
    QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
    if (lost || !Db::inTransaction(db)) return false;
    if (db.commit()) return true;
    *why = Db::describe(db.lastError());
    return false;
  }
  // Undoes the run and counts what is stored after it: 0 unless the undo itself failed.
  long long rollBack() {
    QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
    insert = QSqlQuery();
    if (Db::inTransaction(db)) db.rollback();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT count(*) FROM \"user\" WHERE \"ID\" > ?"));
    q.addBindValue(lastBefore);
    if (!q.exec() || !q.next()) return -1;
    return q.value(0).toLongLong();
  }

  // The nine personal-data columns before the answers: name, sex, age, education, occupation,
  // nation, test date, source, address. False when the line does not have them.
  bool split(const char* begin, const char* end, Report::RecordTexts& texts, const char** answers) {
    QString* fields[] = {&texts.name,   &texts.sex,       &texts.age,    &texts.education, &texts.occupation,
                         &texts.nation, &texts.test_date, &texts.source, &texts.address};
    const char* p = begin;
    for (QString* f : fields) {
      const char* tab = static_cast<const char*>(std::memchr(p, '\t', size_t(end - p)));
      if (!tab) return false;
      *f = QString::fromUtf8(p, tab - p);
      p = tab + 1;
    }
    *answers = p;
    const QByteArray sex = texts.sex.trimmed().toUtf8();
    sheet.assign(sex.constData(), size_t(sex.size()));
    sheet += '\t';
    sheet.append(p, size_t(end - p));
    return true;
  }

  bool save(const Report::RecordTexts& texts, const Scores& raw, const QByteArray& answers, QString* error) {
    test.snapshot_raw = raw;
    const auto values = Report::RecordValues(texts, test, error);
    if (!values) return false;
    if (!prepared) {
      // Every record has the same columns: one statement, prepared for the first and bound for all.
      QStringList names, marks;
      for (const auto& c : *values) {
        names << Db::quoteIdent(c.first);
        marks << QStringLiteral("?");
      }
      // The server gives no last insert id: the insert returns the new record's number there.
      returning = DataFolder::onServer();
      prepared = insert.prepare(QStringLiteral("INSERT INTO \"user\" (%1) VALUES (%2)%3")
                                    .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')),
                                         returning ? QStringLiteral(" RETURNING \"ID\"") : QString()));
      if (!prepared) {
        if (error) *error = Db::describe(insert.lastError());
        return false;
      }
    }
    for (int i = 0; i < values->size(); ++i) insert.bindValue(i, values->at(i).second);
    QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
    // A sheet the table refuses costs only its own row. The server ends the whole transaction at a
    // refused statement: there each row has a savepoint of its own to go back to.
    QSqlQuery mark(db);
    if (returning && !mark.exec(QStringLiteral("SAVEPOINT score_row"))) {
      lost = true;
      lostWhy = Db::describe(mark.lastError());
      if (error) *error = lostWhy;
      return false;
    }
    // Back to before this row; false when that was not possible and nothing more may be written.
    auto undoRow = [&] {
      if (returning) {
        if (!mark.exec(QStringLiteral("ROLLBACK TO score_row")) || !mark.exec(QStringLiteral("RELEASE score_row"))) {
          lost = true;
          lostWhy = Db::describe(mark.lastError());
          return false;
        }
      }
      return true;
    };
    if (!insert.exec()) {
      if (error) *error = Db::describe(insert.lastError());
      if (!undoRow()) return false;
      // A full disk or an I/O error ends the file's transaction, and a further insert would be
      // stored on its own.
      if (!Db::inTransaction(db)) {
        lost = true;
        lostWhy = Db::describe(insert.lastError());
      }
      return false;
    }
    // The record keeps its answers: both rows or neither.
    bool ok = false;
    const qint64 id =
        returning ? (insert.next() ? insert.value(0).toLongLong(&ok) : 0) : insert.lastInsertId().toLongLong(&ok);
    if (!ok && error) *error = QStringLiteral("无法得知新记录的序号。");
    if (ok && StoredAnswers::save(db, id, answers, error)) {
      if (returning && !mark.exec(QStringLiteral("RELEASE score_row"))) {
        lost = true;
        lostWhy = Db::describe(mark.lastError());
        return false;
      }
      return true;
    }
    if (returning) {
      undoRow();
      return false;
    }
    if (!Db::inTransaction(db)) {  // the engine rolled the whole transaction back itself
      lost = true;
      lostWhy = error ? *error : QString();
      return false;
    }
    QSqlQuery undo(db);
    undo.prepare(QStringLiteral("DELETE FROM \"user\" WHERE \"ID\" = ?"));
    undo.addBindValue(id);
    if (!ok || !undo.exec()) broken = true;
    return false;
  }
  bool broken = false;  // a record could not be taken back: nothing may be committed
};

struct Run {
  const SheetScorer& scorer;
  int out;  // the file descriptor written to
  Saver* saver = nullptr;
  long long saved = 0;
  std::vector<char> buffer = std::vector<char>(kOutput + SheetScorer::kMaxJson);
  char* at = buffer.data();
  long long line = 0, faulty = 0;
  bool writeFailed = false;

  void flush() {
    const char* p = buffer.data();
    size_t n = size_t(at - p);
    while (n && !writeFailed) {
      const ssize_t w = ::write(out, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) writeFailed = true;  // what follows is not written either
      if (w > 0) {
        p += w;
        n -= size_t(w);
      }
    }
    at = buffer.data();
  }
  void fault(const QString& what) {
    if (++faulty <= kMaxMessages) std::fprintf(stderr, "第 %lld 行：%s\n", line, what.toUtf8().constData());
  }
  void sheet(const char* begin, const char* end) {
    ++line;
    if (blank(begin, end)) return;
    Report::RecordTexts texts;
    if (saver) {
      const char* answers = nullptr;
      if (!saver->split(begin, end, texts, &answers)) {
        fault(QStringLiteral(
            "应有姓名、性别、年龄、文化、职业、民族、测试日期、来源、地址九列，再接答案，各列以制表符分隔。"));
        return;
      }
      begin = saver->sheet.data();
      end = begin + saver->sheet.size();
    }
    SheetScorer::Result r;
    Scoring::TFault t;
    const SheetScorer::Fault f = scorer.score(begin, end, r, &t);
    if (f != SheetScorer::Fault::None) {
      // With --save the sex is the second column and the answers the tenth.
      fault(saver && f == SheetScorer::Fault::Sex ? QStringLiteral("第 2 列（性别）应为“男”或“女”。")
            : saver && f == SheetScorer::Fault::Length ? QStringLiteral("第 10 列（答案）应正好有 399 个字符。")
                                                       : SheetScorer::faultMessage(f, t));
      return;
    }
    if (saver) {
      QString why;
      // The scored line is "sex\tanswers" with a three-byte sex, its length already checked.
      const QByteArray answers(saver->sheet.data() + 4, SheetScorer::kItems);
      if (!saver->save(texts, r.raw, answers, &why)) {
        if (!saver->lost) fault(QStringLiteral("未保存：%1").arg(why));
        return;
      }
      ++saved;
    }
    put(r);
  }
  void put(const SheetScorer::Result& r) {
    at = SheetScorer::writeJson(r, at);
    if (at >= buffer.data() + kOutput) flush();
  }
  // Empty or only spaces, tabs and a carriage return: no sheet, and no fault.
  static bool blank(const char* begin, const char* end) {
    for (const char* p = begin; p < end; ++p)
      if (*p != ' ' && *p != '\t' && *p != '\r') return false;
    return true;
  }

  // Every whole line in [p, end); returns where the first line without its "\n" begins.
  const char* lines(const char* p, const char* end) {
    for (;;) {
      if (!saver) p = usualLines(p, end);
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
      if (!nl || (saver && saver->lost)) return p;
      last(p, nl);
      p = nl + 1;
    }
  }
  // A line that may be longer than any read would hold (a mapped file is not read in blocks).
  void last(const char* begin, const char* end) {
    if (size_t(end - begin) >= kInput) {
      ++line;
      fault(SheetScorer::faultMessage(SheetScorer::Fault::TooLong));
    } else {
      sheet(begin, end);
    }
  }
  // The usual lines (a sex, a tab and 399 answers) many at a time, until one that is not.
  const char* usualLines(const char* p, const char* end) {
    for (;;) {
      const SheetScorer::Batch b = scorer.scoreUsual(p, end, at, buffer.data() + buffer.size());
      line += b.lines;
      at = b.out;
      p = b.in;
      if (at < buffer.data() + kOutput) return p;
      flush();
    }
  }
};

const char* skipMark(const char* p, const char* end) {
  return end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0 ? p + 3 : p;
}

// Every line of `in` to run.lines, the last one also without a "\n"; a byte-order mark at the start is
// skipped, and a line of kInput bytes or more is a faulty line. Read kRead bytes at a time, so what was
// read is still in the processor's cache when it is scored. False when reading failed.
bool readLines(int in, Run& run) {
  auto tooLong = [&run] {
    ++run.line;
    run.fault(SheetScorer::faultMessage(SheetScorer::Fault::TooLong));
  };
  // Not cleared: only what was read is looked at, and pages never reached are never touched.
  const std::unique_ptr<char[]> buffer(new char[kInput]);
  char* const input = buffer.get();
  size_t carried = 0;
  bool skipping = false;  // inside a line longer than the whole buffer
  bool first = true;
  bool failed = false;
  for (;;) {
    if (run.saver && run.saver->lost) break;  // the store ended the transaction: nothing more is read
    ssize_t got = ::read(in, input + carried, std::min(kRead, kInput - carried));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failed = true;
      got = 0;
    }
    const bool eof = got == 0;
    const char* p = input;
    const char* end = p + carried + size_t(got);
    if (first) p = skipMark(p, end);
    first = false;
    if (skipping) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
      if (nl) {
        tooLong();
        skipping = false;
        p = nl + 1;
      }
    }
    if (!skipping) p = run.lines(p, end);
    const size_t rest = size_t(end - p);
    if (eof) {
      if (skipping)
        tooLong();
      else if (rest)
        run.sheet(p, end);
      break;
    }
    if (rest == kInput || skipping) {
      skipping = true;
      carried = 0;
    } else {
      std::memmove(input, p, rest);
      carried = rest;
    }
  }
  return !failed;
}

// A mapped file cut short while it is read (truncated by another program) loses the pages past its
// new end, and touching one raises SIGBUS. Inside the mapping being read that is a read error, reached
// by jumping back out of the scan; a SIGBUS anywhere else goes to whoever handled it before.
namespace cutShort {
sigjmp_buf back;
const char* volatile mapBegin = nullptr;
const char* volatile mapEnd = nullptr;
struct sigaction before;

void onBus(int sig, siginfo_t* info, void* context) {
  const char* at = static_cast<const char*>(info->si_addr);
  if (mapBegin && at >= mapBegin && at < mapEnd) siglongjmp(back, 1);
  // Not ours: the handler before takes it, or the default ends the program at the same access.
  if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
    before.sa_sigaction(sig, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(sig);
  } else {
    ::signal(SIGBUS, SIG_DFL);
  }
}
}  // namespace cutShort

// Every line of the mapped [begin, end), from `p` on. Each window is made ready before it is looked at,
// so that a fault of the disk (or a file cut short before the window) is an error, not a crash.
void scanMapped(const char* const begin, const char* const end, const char* p, Run& run, bool* failed) {
  const char* ready = begin;  // [begin, ready) is ready to be read
  const char* looked = p;     // no "\n" in [p, looked): a line that spans windows is searched once
  bool populate = true;
  while (ready < end) {
    const size_t n = std::min(kWindow, size_t(end - ready));
    if (populate && ::madvise(const_cast<char*>(ready), n, MADV_POPULATE_READ) != 0) {
      if (errno == EINVAL) {
        populate = false;  // a kernel without it: pages come in as they are read
      } else if (errno != EINTR && errno != EAGAIN) {
        *failed = true;
        return;
      } else {
        continue;
      }
    }
    ready += n;
    if (ready <= looked) continue;
    if (std::memchr(looked, '\n', size_t(ready - looked))) {
      p = run.lines(p, ready);
      looked = std::max(p, looked);
    } else {
      looked = ready;
    }
  }
  if (p < end) run.last(p, end);
}

// The same as readLines for a regular file, mapped instead of read: nothing is copied. False when the
// file cannot be mapped (*failed then says nothing); *failed when reading failed. Cut short meanwhile,
// the lines scored before the missing page are written, and reading has failed.
bool mapLines(int in, Run& run, bool* failed) {
  *failed = false;
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const off_t from = ::lseek(in, 0, SEEK_CUR);
  if (from < 0 || from > st.st_size) return false;
  const size_t size = size_t(st.st_size);
  if (size == size_t(from)) return true;  // nothing to read
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, in, 0);
  if (map == MAP_FAILED) return false;
  ::madvise(map, size, MADV_SEQUENTIAL);
  const char* const begin = static_cast<const char*>(map);
  const char* const end = begin + size;

  struct sigaction bus {};
  bus.sa_sigaction = cutShort::onBus;
  bus.sa_flags = SA_SIGINFO;
  sigemptyset(&bus.sa_mask);
  cutShort::mapBegin = begin;
  cutShort::mapEnd = end;
  ::sigaction(SIGBUS, &bus, &cutShort::before);
  // Only what was set before the jump point is used after a jump back to it. The line cut off by the
  // missing page was not written: output goes out whole lines at a time.
  if (sigsetjmp(cutShort::back, 1) == 0)
    scanMapped(begin, end, skipMark(begin + from, end), run, failed);
  else
    *failed = true;
  ::sigaction(SIGBUS, &cutShort::before, nullptr);
  cutShort::mapBegin = nullptr;
  cutShort::mapEnd = nullptr;
  ::munmap(map, size);
  ::lseek(in, off_t(size), SEEK_SET);  // all of it was read, as read() would leave it
  return true;
}

// A pipe holds 64 kB unless asked: as much as one read or write here means fewer turns between this
// program and the one at the other end. Where the system refuses, the pipe stays as it is.
void widenPipe(int fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(fd, F_SETPIPE_SZ, int(kRead));
}

// With --save the scores wait in an unnamed file of the temporary folder (only this process can reach
// it, and it is gone when the process ends) until the records are committed: standard output then
// gets the scores of the sheets that were stored, and nothing when none was. -1 when there is no such
// file.
int heldOutput() {
  const QByteArray dir = QFile::encodeName(QDir::tempPath());
  int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    QByteArray name = dir + "/mmpi-tool-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.constData());
  }
  return fd;
}

// The held scores to standard output; false when they could not all be read back or written.
bool sendHeld(int held) {
  if (::lseek(held, 0, SEEK_SET) != 0) return false;
  const std::unique_ptr<char[]> buffer(new char[kOutput]);
  for (;;) {
    const ssize_t got = ::read(held, buffer.get(), kOutput);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      const ssize_t w = ::write(STDOUT_FILENO, buffer.get() + done, size_t(got - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
  }
}

int runScore(const ToolArgs& args) {
  const bool save = args.isSet(QStringLiteral("save"));
  if (args.positional.size() > 1)
    return toolUsageError(
        scoreCommand(),
        QStringLiteral("只能给一个答卷文件，多出：%1").arg(args.positional.mid(1).join(QLatin1Char(' '))));
  int in = STDIN_FILENO;
  if (!args.positional.isEmpty() && args.positional.first() != QLatin1String("-")) {
    const QString name = args.positional.first();
    in = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      toolErr(QStringLiteral("无法打开答卷文件 %1：%2\n").arg(name, QString::fromLocal8Bit(std::strerror(errno))));
      return Exit::Refused;
    }
  }
  QString error;
  SheetScorer scorer;
  if (!scorer.load(&error)) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    if (in != STDIN_FILENO) ::close(in);
    return Exit::Refused;
  }

  // With a local set chosen every line also gets its local T-scores, as the report shows them.
  if (const QString name = LocalNorms::chosen(); !name.isEmpty()) {
    const std::optional<LocalNorms::Set> set = LocalNorms::find(name);
    if (set)
      scorer.setLocal(set->norms, set->male > 0, set->female > 0);
    else {
      std::fprintf(stderr, "%s\n",
                   QStringLiteral("本地常模“%1”已不存在，本地T分为空。").arg(name).toUtf8().constData());
      scorer.setLocal({}, false, false);
    }
  }

  Saver saver;
  if (save && !saver.open(&error)) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    if (in != STDIN_FILENO) ::close(in);
    return Exit::Refused;
  }
  const int held = save ? heldOutput() : -1;
  if (save && held < 0) {
    std::fprintf(stderr, "无法在临时文件夹 %s 里暂存分数：%s\n",
                 QDir::toNativeSeparators(QDir::tempPath()).toUtf8().constData(), std::strerror(errno));
    saver.rollBack();
    if (in != STDIN_FILENO) ::close(in);
    return Exit::Refused;
  }
  std::fflush(stdout);  // the lines are written past it, straight to the file
  widenPipe(in);
  widenPipe(STDOUT_FILENO);
  Run run{scorer, save ? held : STDOUT_FILENO, save ? &saver : nullptr};
  bool readFailed = false;
  // With --save the reads stop when the store gives up; without, a regular file is mapped.
  if (save || !mapLines(in, run, &readFailed)) readFailed = !readLines(in, run);
  if (in != STDIN_FILENO) ::close(in);
  run.flush();
  if (std::fflush(stdout) != 0) run.writeFailed = true;
  if (readFailed) std::fputs("读取答卷时出错。\n", stderr);
  if (run.faulty > kMaxMessages) std::fprintf(stderr, "共有 %lld 行有误。\n", run.faulty);
  if (!save && run.writeFailed) std::fputs(kOutputFailed, stderr);
  if (save) {
    // A failed read stores nothing: the sheets after it were never seen.
    QString why = saver.lostWhy;
    if (readFailed || saver.broken || !saver.commit(&why)) {
      ::close(held);
      const long long stored = saver.rollBack();
      if (!why.isEmpty()) std::fprintf(stderr, "写入记录时出错：%s\n", why.toUtf8().constData());
      if (stored == 0)
        std::fputs("记录未能保存，未存入任何记录。\n", stderr);
      else if (stored > 0)
        std::fprintf(stderr, "记录未能全部保存：已存入 %lld 条记录（序号大于 %lld 的记录）。\n", stored,
                     saver.lastBefore);
      else
        std::fputs("记录未能保存，无法确定存入了多少条记录，请检查记录数据库。\n", stderr);
      return Exit::Refused;
    }
    std::fprintf(stderr, "已存入 %lld 条记录。\n", run.saved);
    if (run.writeFailed || !sendHeld(held)) {
      run.writeFailed = true;
      std::fputs(kOutputFailed, stderr);
    }
    ::close(held);
  }
  return readFailed || run.writeFailed || run.faulty ? Exit::Refused : Exit::Done;
}
}  // namespace

ToolCommand scoreCommand() {
  ToolCommand c{
      QStringLiteral("score"),
      QStringLiteral("计分答卷，每张答卷输出一行 JSON 分数"),
      {QStringLiteral("[--save] [答卷文件]")},
      QStringLiteral("答卷文件每行一张答卷：性别“男”或“女”、一个制表符、399 个答案字符（1 是，2 否，0 未答）；\n"
                     "不给文件或给 - 时读标准输入。空行略过。有误的行在标准错误中写明行号，不计分。"),
      {{QStringLiteral("save"),
        QStringLiteral("每行先有姓名、性别、年龄、文化、职业、民族、测试日期、来源、地址九列，计分后存为测试记录")}},
      &runScore};
  c.right = Accounts::Right::RunTest;
  return c;
}
