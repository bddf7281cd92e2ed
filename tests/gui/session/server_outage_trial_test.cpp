// The server lost at each step of a test and of its save, on real widgets. The end of a test taken on
// a PostgreSQL server (a cluster of this test's own, not TestServer's shared one) is run once to
// count the statements it sends; then once for every statement, with the server stopped just after
// libpq has that statement's answer, before the next one:
//   - started again at once: nobody may notice (one "保存成功！", one record with every answer);
//   - started again only after the step: the step fails with a Chinese message naming the server
//     and no word of the engine's, the test stays resumable until its record is stored, and the
//     same step taken again stores everything once.
// The statements are counted where Qt's driver hands them to libpq: this executable exports its own
// PQexec and kin, which the driver's plugin then calls.
#include "core/records/StoredAnswers.h"
#include "core/scoring/ScaleNames.h"
#include "core/session/CurrentTest.h"
#include "core/session/TestSession.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Server.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/report/frmmmpi6.h"
#include "gui/session/Commands.h"
#include "gui/session/frmmmpi1.h"
#include "support/TestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <cstdio>
#include <functional>

namespace {
// The statements while a trial step runs, and what happens after the one numbered strikeAt.
struct Outage {
  bool armed = false;
  int count = 0;
  int strikeAt = 0;
  QStringList sent;  // the statements' beginnings, for the report of a failing run
  std::function<void()> strike;
} g_outage;

// A statement has been answered: the outage, if it is due, falls between it and the next one.
void afterStatement(const char* sql) {
  if (!g_outage.armed) return;
  ++g_outage.count;
  g_outage.sent << QString::fromUtf8(sql ? sql : "").simplified().left(60);
  if (g_outage.count == g_outage.strikeAt && g_outage.strike) g_outage.strike();
}

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// A statement sent to be answered row by row (the driver's forward-only results) is over when
// libpq has no more results for it.
QByteArray g_pending;
bool g_pendingSet = false;
int g_inside = 0;  // inside one of libpq's own calls, which may call the others
}  // namespace

extern "C" {
struct pg_conn;
struct pg_result;
using Oid = unsigned int;
pg_result* PQexec(pg_conn* conn, const char* query) {
  static const auto f = real<pg_result* (*)(pg_conn*, const char*)>("PQexec");
  ++g_inside;
  pg_result* r = f(conn, query);
  if (--g_inside == 0) afterStatement(query);
  return r;
}
pg_result* PQexecParams(pg_conn* conn, const char* command, int n, const Oid* types, const char* const* values,
                        const int* lengths, const int* formats, int resultFormat) {
  static const auto f =
      real<pg_result* (*)(pg_conn*, const char*, int, const Oid*, const char* const*, const int*, const int*, int)>(
          "PQexecParams");
  ++g_inside;
  pg_result* r = f(conn, command, n, types, values, lengths, formats, resultFormat);
  if (--g_inside == 0) afterStatement(command);
  return r;
}
pg_result* PQexecPrepared(pg_conn* conn, const char* name, int n, const char* const* values, const int* lengths,
                          const int* formats, int resultFormat) {
  static const auto f =
      real<pg_result* (*)(pg_conn*, const char*, int, const char* const*, const int*, const int*, int)>(
          "PQexecPrepared");
  ++g_inside;
  pg_result* r = f(conn, name, n, values, lengths, formats, resultFormat);
  if (--g_inside == 0) afterStatement(name);
  return r;
}
int PQsendQuery(pg_conn* conn, const char* query) {
  static const auto f = real<int (*)(pg_conn*, const char*)>("PQsendQuery");
  ++g_inside;
  const int r = f(conn, query);
  if (--g_inside == 0 && r) {
    g_pending = query;
    g_pendingSet = true;
  }
  return r;
}
pg_result* PQgetResult(pg_conn* conn) {
  static const auto f = real<pg_result* (*)(pg_conn*)>("PQgetResult");
  pg_result* r = f(conn);
  if (!r && g_inside == 0 && g_pendingSet) {
    g_pendingSet = false;
    afterStatement(g_pending.constData());
  }
  return r;
}
}

namespace {

enum class Mode { None, Back, Down };  // no outage; the server back at once; back after the step

// The answers of the trial's sheet: items 1..396 stand on the sheet before the trial, 397..399 are
// answered in the item window (398 twice).
QByteArray expectedSheet() {
  QByteArray sheet(399, '0');
  for (int k = 1; k <= 396; ++k) sheet[k - 1] = k % 3 == 0 ? '1' : '2';
  sheet[396] = '1';
  sheet[397] = '1';
  sheet[398] = '1';
  return sheet;
}

qint64 recordCount() {
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  return q.exec(QStringLiteral("SELECT count(*) FROM \"user\"")) && q.next() ? q.value(0).toLongLong() : -1;
}

// A message a subject or a counsellor may see: Chinese (with the names of the server, its tables and
// columns), no word of the engine's.
bool chineseOnly(QString message, const QString& server) {
  message.remove(server);
  return !message.contains(QRegularExpression(
      QStringLiteral("FATAL|ERROR|terminat|server|connection|socket|QPSQL|Unable|database|closed|failed|driver"),
      QRegularExpression::CaseInsensitiveOption));
}

struct TrialRun {
  QStringList messages;
  int statements = 0;
  QString struck;               // the statement the server was stopped after
  bool keptBeforeSave = false;  // resumable after every failed save
};

// One run of the trial's steps with an outage after statement `at` (0: none).
TrialRun runTrial(PrivateCluster& cluster, Mode mode, int at) {
  TrialRun run;
  ScriptedDialogs dialogs;
  // Items 1..396 answered, the test kept for resuming, as after a cut-off test.
  CurrentTestRecord& test = CurrentTest();
  test.clearForNewTest();
  test.name = QStringLiteral("李明");
  test.sex = QStringLiteral("男");
  test.age = QStringLiteral("30");
  test.education = QStringLiteral("大学");
  test.occupation = QStringLiteral("教师");
  test.nation = QStringLiteral("汉");
  test.test_date = QStringLiteral("2024.05.06");
  test.source = QStringLiteral("门诊");
  test.address = QStringLiteral("沈阳");
  {
    QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
    EXPECT_TRUE(
        q.exec(QStringLiteral("UPDATE \"Achievement\" SET \"keys\" = CASE WHEN \"ID\" > 396 THEN '' "
                              "WHEN \"ID\" % 3 = 0 THEN '是' ELSE '否' END")))
        << q.lastError().text().toStdString();
  }
  EXPECT_TRUE(TestSession::begin(test));
  resumeItemWindow();
  processEvents();
  frmmmpi1* items = WindowRegistry::find<frmmmpi1>();
  EXPECT_NE(items, nullptr);
  if (!items) return run;
  QApplication::setActiveWindow(items);
  EXPECT_EQ(items->Label1[2]->text(), QStringLiteral("397"));

  bool down = false;
  g_outage = Outage{};
  g_outage.strikeAt = at;
  g_outage.strike = [&] {
    run.struck = QStringLiteral("after ") + g_outage.sent.last();
    g_outage.armed = false;  // the pg-cluster script's own statements are not the trial's
    EXPECT_TRUE(cluster.stop());
    if (mode == Mode::Back)
      EXPECT_TRUE(cluster.start());
    else
      down = true;
    g_outage.armed = true;
  };
  // Each step with what shows it was taken; taken again once after a server that was down is back.
  const auto onItem = [&](int n) { return [=] { return items->Label1[2]->text() == QString::number(n); }; };
  frmmmpi6* report = nullptr;
  const auto findReport = [&] {
    processEvents();
    report = WindowRegistry::find<frmmmpi6>();
    return report != nullptr;
  };
  struct Step {
    std::function<void()> take;
    std::function<bool()> taken;
  };
  QByteArray atDisk399;
  const std::vector<Step> steps{
      {[&] { items->Command1->click(); }, onItem(398)},  // 397 是
      {[&] { items->Command2->click(); }, onItem(399)},  // 398 否
      {[&] { items->Command3->click(); }, onItem(398)},  // 上一题
      {[&] { items->Command1->click(); }, onItem(399)},  // 398 是
      {[&] { items->Command1->click(); }, [&] { return items->Label1[1]->text() == QStringLiteral("是"); }},
      {[&] { items->Command5->click(); }, findReport},                                       // 完  成
      {[&] { report->Command1->click(); }, [&] { return !report->Command1->isEnabled(); }},  // 保  存
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const bool save = i + 1 == steps.size();
    g_outage.armed = true;
    steps[i].take();
    g_outage.armed = false;
    if (down) {
      down = false;
      EXPECT_TRUE(cluster.start());
      if (!steps[i].taken()) {
        if (save) run.keptBeforeSave = TestSession::unfinished().has_value();
        g_outage.armed = true;
        steps[i].take();
        g_outage.armed = false;
      }
    }
    EXPECT_TRUE(steps[i].taken()) << "step " << i << ", outage " << run.struck.toStdString() << "\n"
                                  << dialogs.messages().join(QLatin1Char('\n')).toStdString();
    if (!steps[i].taken()) break;
  }
  run.statements = g_outage.count;
  run.messages = dialogs.messages();
  if (report) report->close();
  if (WindowRegistry::find<frmmmpi1>()) WindowRegistry::find<frmmmpi1>()->close();
  processEvents();
  return run;
}

}  // namespace

TEST(ServerOutageTrial, EveryStepOfATestAndItsSaveOutlivesTheServerGoingAway) {
  PrivateCluster cluster;
  Server::use(cluster.url());
  {
    TestDataFolder folder;
    fillScaleNames();
    const QString server = Server::parse(cluster.url())->display();
    const TrialRun dry = runTrial(cluster, Mode::None, 0);
    ASSERT_EQ(dry.messages, QStringList{QStringLiteral("保存成功！")});
    ASSERT_GT(dry.statements, 5);
    std::printf("the trial's steps send %d statements; the server goes away after each, twice\n", dry.statements);
    ASSERT_EQ(recordCount(), 1);
    for (Mode mode : {Mode::Back, Mode::Down}) {
      for (int at = 1; at <= dry.statements; ++at) {
        SCOPED_TRACE(testing::Message() << (mode == Mode::Back ? "back at once" : "back after the step")
                                        << ", outage after statement " << at);
        const qint64 before = recordCount();
        const TrialRun run = runTrial(cluster, mode, at);
        SCOPED_TRACE(run.struck.toStdString());
        EXPECT_EQ(recordCount(), before + 1);
        // The record stored is the last one, with every answer of the sheet.
        QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT max(\"ID\") FROM \"user\"")) && q.next());
        EXPECT_EQ(StoredAnswers::load(Db::open(DataFolder::recordsDb(), Db::Kind::Ours), q.value(0).toLongLong()),
                  expectedSheet());
        for (const QString& m : run.messages) EXPECT_TRUE(chineseOnly(m, server)) << m.toStdString();
        if (mode == Mode::Back) {
          EXPECT_EQ(run.messages, QStringList{QStringLiteral("保存成功！")});
          EXPECT_FALSE(TestSession::unfinished().has_value());
        } else {
          EXPECT_EQ(run.messages.count(QStringLiteral("保存成功！")), 1);
          if (run.messages.size() > 1) {
            EXPECT_TRUE(run.messages.join(QString()).contains(QStringLiteral("数据库服务器")))
                << run.messages.join(QLatin1Char('\n')).toStdString();
          }
        }
        if (run.messages.size() > 1 && run.messages.last() == QStringLiteral("保存成功！") &&
            run.messages[run.messages.size() - 2].startsWith(QStringLiteral("保存失败"))) {
          EXPECT_TRUE(run.keptBeforeSave);
        }
      }
    }
  }
  Db::closeAll();
  Server::useFiles();
}
