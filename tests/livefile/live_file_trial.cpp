// The transfer window on the live records file while other programs read and write it: the program
// (live_file_driver, real widgets and Qt's own file dialogs) is led to the records database in the
// file dialog, refused, and copies rows of another file into the records; meanwhile a group sitting
// of the same program takes answers from phones over HTTP, and `mmpi-tool score --save`, `mmpi-tool
// audit` and the sqlite3 shell read and write the same folder. Then the program is killed (SIGKILL).
// At the next start every answer a phone was told was stored, every sitting finished, every row the
// window said it copied, every record the tool saved and every trail row the tool read are there.
#include "core/audit/Audit.h"
#include "core/records/StoredAnswers.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"
#include "sitting/SittingStore.h"
#include "support/SittingFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <csignal>
#include <functional>
#include <memory>

namespace {

QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// A subject on a phone of their own: page, state, data, then answers one by one (each sent when the
// one before was answered), and the finish when all are given. Holds what the server confirmed.
class Phone : public QObject {
 public:
  Phone(const QString& base, const QString& token, int number, int answering)
      : base_(base), token_(token), number_(number), answering_(answering), pattern_(SittingFixture::pattern(number)) {}
  void begin() { next(); }
  QByteArray confirmed = QByteArray(399, '0');  // answers the server said it stored
  bool finished = false;                        // the finish was confirmed
  bool stopped = false;                         // a call failed (the program is gone)
  QString fault;

 private:
  void send(const QString& call, const QByteArray* body, std::function<void()> then) {
    QNetworkRequest request{QUrl(base_ + call)};
    QNetworkReply* reply;
    if (body) {
      request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
      reply = net_.post(request, *body);
    } else {
      reply = net_.get(request);
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply, then] {
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      const QByteArray got = reply->readAll();
      reply->deleteLater();
      if (status != 200) {
        stopped = true;
        if (status != 0) fault = QStringLiteral("%1: %2").arg(status).arg(QString::fromUtf8(got));
        return;
      }
      then();
    });
  }
  void next() {
    const QString api = QStringLiteral("/api/") + token_ + QLatin1Char('/');
    switch (step_++) {
      case 0:
        return send(QStringLiteral("/p/") + token_, nullptr, [this] { next(); });
      case 1:
        return send(api + QStringLiteral("state"), nullptr, [this] { next(); });
      case 2:
        body_ = json(SittingFixture::agreement());
        return send(api + QStringLiteral("consent"), &body_, [this] { next(); });
      case 3:
        body_ = json(SittingFixture::fields(number_, number_ % 2 ? QStringLiteral("男") : QStringLiteral("女")));
        return send(api + QStringLiteral("data"), &body_, [this] { next(); });
      default:
        break;
    }
    if (item_ <= answering_) {
      const int item = item_++;
      body_ =
          json({{QStringLiteral("item"), item}, {QStringLiteral("answer"), QString(QLatin1Char(pattern_[item - 1]))}});
      return send(api + QStringLiteral("answer"), &body_, [this, item] {
        confirmed[item - 1] = pattern_[item - 1];
        next();
      });
    }
    if (answering_ == 399 && !finished) {
      body_ = "{}";
      send(api + QStringLiteral("finish"), &body_, [this] { finished = true; });
    }
  }

  QNetworkAccessManager net_;
  QString base_, token_;
  int number_, answering_;
  QByteArray pattern_, body_;
  int step_ = 0, item_ = 1;
};

// A command run again and again until told to stop, each run's result handed on.
class Repeated : public QObject {
 public:
  Repeated(QString program, std::function<QStringList(int)> args, std::function<QByteArray(int)> input,
           std::function<void(int run, int code, const QByteArray& out)> done)
      : program_(std::move(program)), args_(std::move(args)), input_(std::move(input)), done_(std::move(done)) {}
  void begin() { start(); }
  void stop() { stopping_ = true; }
  bool idle() const { return !process_; }
  int runs = 0;

 private:
  void start() {
    if (stopping_) return;
    process_ = std::make_unique<QProcess>();
    connect(process_.get(), &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
      const QByteArray out = process_->readAllStandardOutput();
      done_(runs++, status == QProcess::NormalExit ? code : -1, out);
      process_.release()->deleteLater();
      start();
    });
    process_->start(program_, args_(runs));
    process_->write(input_(runs));
    process_->closeWriteChannel();
  }
  QString program_;
  std::function<QStringList(int)> args_;
  std::function<QByteArray(int)> input_;
  std::function<void(int, int, const QByteArray&)> done_;
  std::unique_ptr<QProcess> process_;
  bool stopping_ = false;
};

bool waitFor(const std::function<bool()>& ready, int ms) {
  QElapsedTimer t;
  t.start();
  while (!ready() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return ready();
}

QString toolPath() { return QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR")).filePath(QStringLiteral("mmpi-tool")); }

}  // namespace

TEST(LiveFileTrial, NothingConfirmedIsLostWhenTheProgramIsKilled) {
  constexpr int kPlaces = 6;
  TestDataFolder folder;
  const QString dir = folder.path();
  QTemporaryDir otherDir;
  const QString other = QDir(otherDir.path()).filePath(QStringLiteral("other.db"));
  {
    QSqlDatabase db = Db::open(other, Db::Kind::Foreign, nullptr, false);
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(Schema::userTableSql(QStringLiteral("archive"))));
    ASSERT_TRUE(
        q.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                              "INSERT INTO archive (\"姓名\", \"性别\") SELECT '转入' || i, '女' FROM n")));
  }
  // This process holds no connection while the others work: only theirs keep the file's locks.
  Db::closeAll();

  QProcess program;
  program.setWorkingDirectory(dir);  // where the file dialog opens: the data folder
  program.start(qEnvironmentVariable("MMPI_LIVE_DRIVER"), {dir, other, QString::number(kPlaces)});
  QStringList boxes, copied;
  QHash<int, QString> tokens;
  qint64 sitting = 0;
  int port = 0;
  bool ready = false;
  QByteArray pending;
  QObject::connect(&program, &QProcess::readyReadStandardOutput, [&] {
    pending += program.readAllStandardOutput();
    for (int nl; (nl = int(pending.indexOf('\n'))) >= 0; pending.remove(0, nl + 1)) {
      const QString line = QString::fromUtf8(pending.left(nl));
      const QString word = line.section(QLatin1Char(' '), 0, 0), rest = line.section(QLatin1Char(' '), 1);
      if (word == QLatin1String("sitting")) sitting = rest.toLongLong();
      if (word == QLatin1String("port")) port = rest.toInt();
      if (word == QLatin1String("token"))
        tokens.insert(rest.section(QLatin1Char(' '), 0, 0).toInt(), rest.section(QLatin1Char(' '), 1));
      if (word == QLatin1String("box")) boxes << rest;
      if (word == QLatin1String("ready")) ready = true;
      if (word == QLatin1String("copied")) copied << rest;
    }
  });
  ASSERT_TRUE(waitFor([&] { return tokens.size() == kPlaces; }, 60000)) << program.readAllStandardError().toStdString();

  // The phones: two subjects answer every item and finish, the others are still answering.
  const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
  std::vector<std::unique_ptr<Phone>> phones;
  for (int n = 1; n <= kPlaces; ++n) phones.push_back(std::make_unique<Phone>(base, tokens[n], n, n <= 2 ? 399 : 250));
  for (auto& p : phones) p->begin();

  // The other programs on the same folder.
  QStringList saved;  // names of the records the tool said it stored
  QSet<QString> trailSeen;
  auto sheets = [](int run) {
    QByteArray in;
    for (int j = 0; j < 4; ++j)
      in += QStringLiteral("工具%1-%2\t男\t30\t本科\t教师\t汉\t2026-12-20\t门诊\t某地\t").arg(run).arg(j).toUtf8() +
            SittingFixture::pattern(100 + run * 4 + j) + '\n';
    return in;
  };
  Repeated save(
      toolPath(),
      [&](int) {
        return QStringList{QStringLiteral("score"), QStringLiteral("--data-dir"), dir, QStringLiteral("--save")};
      },
      sheets,
      [&](int run, int code, const QByteArray&) {
        if (code == 0)
          for (int j = 0; j < 4; ++j) saved << QStringLiteral("工具%1-%2").arg(run).arg(j);
      });
  Repeated audit(
      toolPath(),
      [&](int) {
        return QStringList{QStringLiteral("audit"), QStringLiteral("--data-dir"), dir};
      },
      [](int) { return QByteArray(); },
      [&](int, int code, const QByteArray& out) {
        if (code != 0) return;
        const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& l : lines.mid(1)) trailSeen.insert(l);
      });
  Repeated shell(
      QStringLiteral("sqlite3"),
      [&](int) {
        return QStringList{QDir(dir).filePath(QStringLiteral("testdb.db")),
                           QStringLiteral("SELECT count(*) FROM user")};
      },
      [](int) { return QByteArray(); }, [](int, int, const QByteArray&) {});
  for (Repeated* r : {&save, &audit, &shell}) r->begin();

  // Until the window copies, the finished subjects are stored and every other program has had its turns.
  waitFor(
      [&] {
        return ready && copied.size() >= 20 && phones[0]->finished && phones[1]->finished && save.runs >= 4 &&
               audit.runs >= 4 && shell.runs >= 8;
      },
      180000);
  // The program must still be running when it is killed (a pid of 0 would signal this whole group).
  ASSERT_EQ(program.state(), QProcess::Running) << "the program ended by itself, code " << program.exitCode() << ": "
                                                << program.readAllStandardError().toStdString();
  ASSERT_GT(program.processId(), 0);
  ::kill(pid_t(program.processId()), SIGKILL);
  ASSERT_TRUE(program.waitForFinished(30000));
  for (Repeated* r : {&save, &audit, &shell}) r->stop();
  ASSERT_TRUE(waitFor([&] { return save.idle() && audit.idle() && shell.idle(); }, 120000));
  EXPECT_TRUE(ready) << boxes.join(QLatin1Char('|')).toStdString();
  // The file dialog was given the records database first: refused, and said so.
  ASSERT_FALSE(boxes.isEmpty());
  EXPECT_TRUE(boxes.first().startsWith(QStringLiteral("所选的文件是本程序正在使用的记录数据库")))
      << boxes.first().toStdString();
  for (auto& p : phones) EXPECT_TRUE(p->fault.isEmpty()) << p->fault.toStdString();
  EXPECT_GE(copied.size(), 20);
  EXPECT_GE(saved.size(), 16);

  // The next start.
  DataFolder::setPath(dir);
  QString error;
  ASSERT_TRUE(DataFolder::ensure(&error)) << error.toStdString();
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
  EXPECT_EQ(q.value(0).toString(), QStringLiteral("ok"));
  QSet<QString> names;
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"姓名\" FROM \"user\"")));
  while (q.next()) names.insert(q.value(0).toString());
  for (const QString& n : copied) EXPECT_TRUE(names.contains(n)) << "copied by the window: " << n.toStdString();
  for (const QString& n : saved) EXPECT_TRUE(names.contains(n)) << "saved by the tool: " << n.toStdString();
  const QList<Sitting::Place> places = Sitting::Store::places(sitting);
  ASSERT_EQ(places.size(), kPlaces);
  for (const Sitting::Place& p : places) {
    const Phone& phone = *phones[size_t(p.number - 1)];
    if (phone.finished) {
      ASSERT_EQ(p.state, Sitting::State::Finished) << p.number;
      EXPECT_EQ(StoredAnswers::load(db, p.record), SittingFixture::pattern(p.number)) << p.number;
      continue;
    }
    const QByteArray kept = Sitting::Store::place(p.id)->answers;
    for (int i = 0; i < 399; ++i)
      if (phone.confirmed[i] != '0') {
        EXPECT_EQ(kept[i], phone.confirmed[i]) << "place " << p.number << " item " << i + 1;
        if (kept[i] != phone.confirmed[i]) break;
      }
  }
  const ToolRun after = runTool({QStringLiteral("audit"), QStringLiteral("--data-dir"), dir});
  ASSERT_EQ(after.exitCode, 0) << after.err.toStdString();
  const QStringList now = QString::fromUtf8(after.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  const QSet<QString> trailNow(now.begin(), now.end());
  for (const QString& line : trailSeen)
    EXPECT_TRUE(trailNow.contains(line)) << "read by the tool: " << line.toStdString();
  EXPECT_FALSE(trailSeen.isEmpty());
}
