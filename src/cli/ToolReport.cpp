// mmpi-tool report: the printed report of stored records as PDF files, laid out by the same code as
// the print preview.
#include "cli/ToolCommands.h"
#include "core/audit/Audit.h"
#include "core/print/PrintWriter.h"
#include "core/records/StoredRecord.h"
#include "core/report/PrintReport.h"
#include "core/report/ReportBuilder.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include "core/scoring/KCorrection.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// What every report of a run reads from the store, once, before any page is laid out.
struct Shared {
  KFractions fractions;
  bool demo = true;
  QString analysisFile;
};

// One record's report: read from the store on the main thread, then laid out and written as PDF on
// any thread, which touches no connection.
struct Job {
  QString serial;
  QString path;
  CurrentTestRecord test;
  std::optional<LocalNorms::LocalT> local;
  bool ready = false;  // read and scored: the page is still to be made
  bool ok = false;
  QString error;
};

void readJob(const QSqlRecord& row, Job& job) {
  StoredRecord::read(row, job.test);
  StoredRecord::loadAnswers(row.value(0), job.test);
  job.ready = StoredRecord::rescore(job.test, &job.error);
  if (job.ready) job.local = LocalNorms::localT(job.test.raw, job.test.sex);
}

void writeJob(Job& job, const Shared& shared) {
  ReportViewRecord view;
  Report::BuildReport(job.test, view, shared.fractions, job.local, shared.analysisFile);
  PrintWriter writer;
  PrintReport(writer, false, job.test, view, shared.demo);
  job.ok = writer.savePdf(job.path, &job.error);
}

// The threads that make the pages, one for each core the tool may use; the results are handed back in
// the order the jobs were given, so that the messages come in the order of the records.
class Pages {
 public:
  Pages(const Shared& shared, int threads) : shared_(shared) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }
  ~Pages() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  bool inline_() const { return threads_.empty(); }

  // Gives a job; waits while many are being made, so that memory stays bounded.
  void give(std::unique_ptr<Job> job) {
    if (inline_()) {
      if (job->ready) writeJob(*job, shared_);
      done_.push_back(std::move(job));
      return;
    }
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return inWork_ < 4 * threads_.size(); });
    Slot& slot = slots_[given_++];
    slot.job = std::move(job);
    slot.finished = !slot.job->ready;
    if (!slot.finished) {
      queue_.push_back(&slot);
      ++inWork_;
    }
    wake_.notify_one();
  }
  // The finished jobs next in order; with all, waits for every job given.
  std::vector<std::unique_ptr<Job>> take(bool all) {
    std::vector<std::unique_ptr<Job>> out;
    if (inline_()) {
      out.swap(done_);
      return out;
    }
    std::unique_lock lock(mutex_);
    for (;;) {
      while (handedBack_ < given_ && slots_[handedBack_].finished) {
        auto it = slots_.find(handedBack_++);
        out.push_back(std::move(it->second.job));
        slots_.erase(it);
      }
      if (!all || handedBack_ == given_) break;
      finished_.wait(lock);
    }
    return out;
  }

 private:
  struct Slot {
    std::unique_ptr<Job> job;
    bool finished = false;
  };
  void work() {
    for (;;) {
      Slot* slot = nullptr;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return closed_ || !queue_.empty(); });
        if (queue_.empty()) return;
        slot = queue_.front();
        queue_.pop_front();
      }
      writeJob(*slot->job, shared_);
      {
        std::lock_guard lock(mutex_);
        slot->finished = true;
        --inWork_;
      }
      finished_.notify_all();
      room_.notify_all();
    }
  }

  const Shared& shared_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, finished_, room_;
  std::map<size_t, Slot> slots_;  // by the order of giving; a Slot stays where it is until taken
  std::deque<Slot*> queue_;
  size_t given_ = 0, handedBack_ = 0, inWork_ = 0;
  bool closed_ = false;
  std::vector<std::unique_ptr<Job>> done_;  // without threads
};

int runReport(const ToolArgs& args) {
  const bool all = args.isSet(QStringLiteral("all"));
  const QString id = args.value(QStringLiteral("id")), pdf = args.value(QStringLiteral("pdf")),
                out = args.value(QStringLiteral("out"));
  if (!args.positional.isEmpty())
    return toolUsageError(reportCommand(),
                          QStringLiteral("多余的参数：%1").arg(args.positional.join(QLatin1Char(' '))));
  if (args.isSet(QStringLiteral("compare"))) {
    if (pdf.isEmpty() || all || args.isSet(QStringLiteral("id")) || args.isSet(QStringLiteral("out")))
      return toolUsageError(reportCommand(), QStringLiteral("--compare 只与 --pdf 文件 一起用。"));
    return toolReportCompare(args.value(QStringLiteral("compare")), pdf);
  }
  bool idOk = false;
  const qlonglong wanted = id.toLongLong(&idOk);
  if (all ? (out.isEmpty() || args.isSet(QStringLiteral("id")) || args.isSet(QStringLiteral("pdf")))
          : (!idOk || pdf.isEmpty() || args.isSet(QStringLiteral("out"))))
    return toolUsageError(reportCommand(),
                          all ? QStringLiteral("--all 只与 --out 文件夹 一起用。")
                          : args.isSet(QStringLiteral("id")) && !idOk
                              ? QStringLiteral("--id 应是记录的序号（数字）：%1").arg(id)
                              : QStringLiteral("请给 --id 序号 与 --pdf 文件，或 --all 与 --out 文件夹。"));

  QString error;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &error);
  if (!db.isValid()) {
    toolErr(error + QLatin1Char('\n'));
    return Exit::Refused;
  }
  if (all && !QDir().mkpath(out)) {
    toolErr(QStringLiteral("无法建立文件夹 %1\n").arg(out));
    return Exit::Refused;
  }
  // The trail names every report before any is written: one row for the whole folder, or the record's.
  QList<qint64> ids;
  {
    QSqlQuery list(db);
    list.setForwardOnly(true);
    list.prepare(all ? QStringLiteral("SELECT \"ID\" FROM \"user\" ORDER BY \"ID\"")
                     : QStringLiteral("SELECT \"ID\" FROM \"user\" WHERE \"ID\" = ?"));
    if (!all) list.addBindValue(wanted);
    if (!list.exec()) {
      toolErr(QStringLiteral("查询记录失败：%1\n").arg(list.lastError().text()));
      return Exit::Refused;
    }
    while (list.next()) ids << list.value(0).toLongLong();
  }
  if (!ids.isEmpty() && !Audit::record(Audit::Action::ReportPdf, ids,
                                       all ? QStringLiteral("mmpi-tool report --all：%1 份报告写到文件夹 %2")
                                                 .arg(ids.size())
                                                 .arg(QDir::toNativeSeparators(QDir(out).absolutePath()))
                                           : QStringLiteral("mmpi-tool report：写到 %1")
                                                 .arg(QDir::toNativeSeparators(QFileInfo(pdf).absoluteFilePath())),
                                       &error)) {
    toolErr(Audit::refusal(QStringLiteral("没有生成报告"), error) + QLatin1Char('\n'));
    return Exit::Refused;
  }
  // One record at a time, by the numbers listed: each row is read whole before its answers and
  // consent are, since a server's connection carries one result at a time.
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.prepare(QStringLiteral("SELECT * FROM \"user\" WHERE \"ID\" = ?"))) {
    toolErr(QStringLiteral("查询记录失败：%1\n").arg(Db::failureText(db, Db::describe(q.lastError()))));
    return Exit::Refused;
  }
  Shared shared;
  shared.fractions = KCorrection::loadFractions();
  shared.demo = DataFolder::demoDataSet();
  shared.analysisFile = DataFolder::analysisFile();
  ReportTitle() = QStringLiteral("明尼苏达多相人格测试报告");
  // Every core the tool may use makes pages; the store is read on this thread alone.
  const int cores = all && ids.size() > 1 ? int(std::min<qsizetype>(QThread::idealThreadCount(), ids.size())) : 1;
  int written = 0, failed = 0;
  QString readError;
  {
    Pages pages(shared, cores > 1 ? cores : 0);
    auto count = [&](bool all) {
      for (const std::unique_ptr<Job>& job : pages.take(all)) {
        if (job->ok) {
          ++written;
        } else {
          ++failed;
          toolErr(QStringLiteral("记录 %1：%2\n").arg(job->serial, job->error));
        }
      }
    };
    for (const qint64 serial : ids) {
      q.bindValue(0, serial);
      if (!q.exec() || !q.next()) {
        if (q.lastError().isValid()) {
          readError = Db::failureText(db, Db::describe(q.lastError()));
          break;
        }
        continue;  // deleted since it was listed
      }
      const QSqlRecord row = q.record();
      q.finish();
      auto job = std::make_unique<Job>();
      job->serial = row.value(0).toString();
      job->path = all ? QDir(out).filePath(QStringLiteral("report-%1.pdf").arg(job->serial)) : pdf;
      readJob(row, *job);
      pages.give(std::move(job));
      count(false);
    }
    count(true);
  }
  if (!readError.isEmpty()) {
    toolErr(QStringLiteral("读取记录时出错（%1）：%2\n已生成 %3 份报告。\n")
                .arg(Db::storeName(db), readError)
                .arg(written));
    return Exit::Refused;
  }
  if (!all && written + failed == 0) {
    toolErr(QStringLiteral("没有序号为 %1 的记录。\n").arg(id));
    return Exit::Refused;
  }
  toolErr(QStringLiteral("已生成 %1 份报告。\n").arg(written));
  return failed ? Exit::Refused : Exit::Done;
}
}  // namespace

ToolCommand reportCommand() {
  ToolCommand c{
      QStringLiteral("report"),
      QStringLiteral("把测试记录的报告生成为 PDF 文件，版式与打印预览相同"),
      {QStringLiteral("--id 序号 --pdf 文件"), QStringLiteral("--all --out 文件夹"),
       QStringLiteral("--compare 序号,序号[,…] --pdf 文件")},
      QStringLiteral("--all 把每条记录写成 文件夹/report-序号.pdf。--compare 把同一受试者（姓名、性别相同）的 "
                     "2 至 5 条记录写成一页重测比较。"),
      {{QStringLiteral("id"), QStringLiteral("记录的序号"), QStringLiteral("序号")},
       {QStringLiteral("pdf"), QStringLiteral("这条记录的报告写到这个 PDF 文件"), QStringLiteral("文件")},
       {QStringLiteral("all"), QStringLiteral("每条记录一份报告")},
       {QStringLiteral("out"), QStringLiteral("--all 的报告写到这个文件夹"), QStringLiteral("文件夹")},
       {QStringLiteral("compare"), QStringLiteral("要比较的记录序号，以逗号分隔"), QStringLiteral("序号,序号")}},
      &runReport};
  c.draws = true;
  c.right = Accounts::Right::PrintRecords;
  return c;
}
