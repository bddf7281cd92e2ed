// The tool where the store has accounts (files and TestServer): a command that touches records runs
// only for --user with the right password and a role allowed to do it.
#include "core/audit/Audit.h"
#include "core/base/Settings.h"
#include "core/login/AccountStore.h"
#include "core/store/Database.h"
#include "support/SubjectFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>

using Accounts::Role;

namespace {
constexpr auto kOwner = QFile::ReadOwner | QFile::WriteOwner;

class ToolAccountsOn : public ::testing::TestWithParam<StoreKind> {
 protected:
  void TearDown() override {
    Accounts::setCurrent({});
    Accounts::setInUse(false);
  }
  // The tool on the test's store.
  ToolRun tool(QStringList arguments, const TestStore& store, const QByteArray& input = {}) {
    arguments << QStringLiteral("--data-dir") << store.path();
    if (!store.url().isEmpty()) arguments << QStringLiteral("--database") << store.url();
    return runTool(arguments, input);
  }
  QString passwordFile(const TestStore& store, const QByteArray& text, QFile::Permissions mode) {
    const QString path = QDir(store.path()).filePath(QStringLiteral("pw-%1").arg(++files_));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    f.setPermissions(mode);
    return path;
  }
  // 管理员 "admin", 咨询师 "couns" and 录入员 "clerk", each with the password NAME-password.
  void threeAccounts() {
    QString error;
    ASSERT_TRUE(Accounts::loadState(&error));
    ASSERT_TRUE(Accounts::createAdministrator(QStringLiteral("admin"), QStringLiteral("admin-password"), &error));
    ASSERT_TRUE(
        Accounts::addAccount(QStringLiteral("couns"), Role::Counsellor, QStringLiteral("couns-password"), &error));
    ASSERT_TRUE(Accounts::addAccount(QStringLiteral("clerk"), Role::Clerk, QStringLiteral("clerk-password"), &error));
    Db::closeAll();
  }
  // The tool signed in as one of threeAccounts().
  ToolRun toolAs(const QString& user, const QStringList& arguments, const TestStore& store) {
    const QString password = passwordFile(store, (user + QStringLiteral("-password\n")).toUtf8(), kOwner);
    return tool(arguments + QStringList{QStringLiteral("--user"), user, QStringLiteral("--password-file"), password},
                store);
  }
  int files_ = 0;
};
}  // namespace

TEST_P(ToolAccountsOn, RecordsNeedTheUserTheirPasswordAndTheRight) {
  TestStore store(GetParam());
  // Before any account the tool asks nothing, as it always did.
  const QStringList stats{QStringLiteral("stats")};
  ASSERT_EQ(tool(stats, store).exitCode, 0);

  QString error;
  ASSERT_TRUE(Accounts::loadState(&error));
  ASSERT_TRUE(Accounts::createAdministrator(QStringLiteral("王主任"), QStringLiteral("admin-password"), &error));
  ASSERT_TRUE(Accounts::addAccount(QStringLiteral("clerk"), Role::Clerk, QStringLiteral("clerk-password"), &error));
  Db::closeAll();
  const QString right = passwordFile(store, "clerk-password\n", kOwner);
  const QString admin = passwordFile(store, "admin-password\r\nsecond line\n", kOwner);
  const QString wide = passwordFile(store, "clerk-password\n", kOwner | QFile::ReadGroup | QFile::ReadOther);
  const QString wrong = passwordFile(store, "not-the-password\n", kOwner);
  // The right password, private, but in a file of another user (who could change it at will).
  const QString foreign = passwordFile(store, "admin-password\n", kOwner);
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_TRUE(nobody);
  ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), nobody->pw_uid, nobody->pw_gid), 0);
  const QString user = QStringLiteral("--user"), file = QStringLiteral("--password-file");
  struct Case {
    QStringList arguments;
    int exitCode;
    QString says;  // on standard error
  } cases[] = {
      // No user: no terminal to ask on either, so the way to give one is said.
      {stats, 1, QStringLiteral("mmpi-tool stats：这里的记录有操作员账户保护，请用 --user 用户名 登录")},
      {stats + QStringList{user, QStringLiteral("clerk")}, 1, QStringLiteral("没有终端可以输入密码")},
      {stats + QStringList{user, QStringLiteral("clerk"), file, wrong}, 1, QStringLiteral("用户名或密码不正确。")},
      {stats + QStringList{user, QStringLiteral("clerk"), file, wide}, 1,
       QStringLiteral("其他用户也可以读写，不能使用")},
      {stats + QStringList{user, QStringLiteral("王主任"), file, foreign}, 1,
       QStringLiteral("不属于运行本工具的用户，不能使用")},
      {stats + QStringList{user, QStringLiteral("clerk"), file, right}, 1,
       QStringLiteral("mmpi-tool stats：当前操作员（录入员）无权进行统计。")},
      {stats + QStringList{user, QStringLiteral("王主任"), file, admin}, 0, {}},
      {{QStringLiteral("export"), QStringLiteral("--csv"), QDir(store.path()).filePath(QStringLiteral("out.csv")), user,
        QStringLiteral("clerk"), file, right},
       1,
       QStringLiteral("mmpi-tool export：当前操作员（录入员）无权导出档案。")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
    const ToolRun run = tool(c.arguments, store);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(run.err).contains(c.says)) << run.err.toStdString();
    // No secret is ever echoed.
    EXPECT_FALSE(run.err.contains("clerk-password") || run.err.contains("admin-password")) << run.err.toStdString();
  }
  // Each refusal of the role is on the trail under the operator refused.
  QList<Audit::Entry> refusals;
  ASSERT_TRUE(Audit::read({{}, {}, {}, Audit::Action::Refused}, &refusals, &error)) << error.toStdString();
  QStringList seen;
  for (const Audit::Entry& r : refusals) seen << r.operatorName + QLatin1Char(' ') + r.detail;
  EXPECT_EQ(seen, (QStringList{QStringLiteral("clerk mmpi-tool stats：当前操作员（录入员）无权进行统计。"),
                               QStringLiteral("clerk mmpi-tool export：当前操作员（录入员）无权导出档案。")}));
  // The clerk may score answer sheets.
  const ToolRun scored = tool({QStringLiteral("score"), user, QStringLiteral("clerk"), file, right}, store,
                              QByteArray("男\t") + QByteArray(399, '1') + '\n');
  EXPECT_EQ(scored.exitCode, 0) << scored.err.toStdString();
  EXPECT_TRUE(scored.out.startsWith('{')) << scored.out.toStdString();
  EXPECT_FALSE(QFile::exists(QDir(store.path()).filePath(QStringLiteral("out.csv"))));
}

// The subject's rights by role: a copy is an export (咨询师 and 管理员), a correction needs the right
// to correct records (咨询师 and 管理员), an erasure and the records past the retention policy, listed
// or processed, the right to delete (管理员 only).
TEST_P(ToolAccountsOn, TheSubjectsRightsNeedTheirRightsByRole) {
  TestStore store(GetParam());
  const qint64 id = storeSubject(QStringLiteral("郑和"), QStringLiteral("男"), QStringLiteral("40"),
                                 QStringLiteral("2024.05.01"), QStringLiteral("泉州市"));
  threeAccounts();
  const QString out = QDir(store.path()).filePath(QStringLiteral("copy"));
  ASSERT_TRUE(QDir().mkpath(out));
  const QStringList subject{QStringLiteral("subject"),
                            QStringLiteral("--name"),
                            QStringLiteral("郑和"),
                            QStringLiteral("--sex"),
                            QStringLiteral("男"),
                            QStringLiteral("--out"),
                            out};
  const QStringList correct{QStringLiteral("correct"), QStringLiteral("--id"),      QString::number(id),
                            QStringLiteral("--set"),   QStringLiteral("职业=航海"), QStringLiteral("--reason"),
                            QStringLiteral("登记错误")};
  const QStringList erase{QStringLiteral("erase"), QStringLiteral("--id"), QString::number(id)};
  const QStringList retention{QStringLiteral("retention")};
  const QStringList apply{QStringLiteral("retention"), QStringLiteral("--apply")};
  // The tool's own settings: a year, then pseudonymised.
  QSettings toolSettings(QStringLiteral("mmpi399"), QStringLiteral("mmpi399"));
  toolSettings.setValue(Settings::name(Settings::Key::RetentionYears), QStringLiteral("1"));
  toolSettings.setValue(Settings::name(Settings::Key::RetentionAction), QStringLiteral("pseudonymise"));
  toolSettings.sync();
  struct Case {
    QStringList command;
    const char* user;
    int exitCode;
    const char* says;
  } cases[] = {
      {subject, "clerk", 1, "无权导出档案"},
      {subject, "couns", 0, "已把 1 条记录"},
      {subject, "admin", 0, "已把 1 条记录"},
      {correct, "clerk", 1, "无权更正档案"},
      {correct, "couns", 0, "已更正"},
      {correct, "admin", 0, "没有改动"},
      {retention, "clerk", 1, "无权删除档案"},
      {retention, "couns", 1, "无权删除档案"},
      {retention, "admin", 0, "以上 1 条记录已过保存期限"},
      {apply, "clerk", 1, "无权删除档案"},
      {apply, "couns", 1, "无权删除档案"},
      {apply, "admin", 0, "已匿名保存"},
      {erase, "clerk", 1, "无权删除档案"},
      {erase, "couns", 1, "无权删除档案"},
      {erase, "admin", 0, "已删除"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString(c.command.first() + QLatin1Char(' ') + QLatin1String(c.user)).toStdString());
    const ToolRun run = toolAs(QString::fromLatin1(c.user), c.command, store);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(run.err).contains(QString::fromUtf8(c.says))) << run.err.toStdString();
    if (c.command == retention && c.exitCode == 0)
      EXPECT_EQ(QString::fromUtf8(run.out), QStringLiteral("%1\t2024.05.01\t郑和\t男\n").arg(id));
  }
  toolSettings.clear();
}

// The commands on the records, each as every role: what the role may do it does, what it may not it
// refuses naming the right, and nothing is written then.
TEST_P(ToolAccountsOn, EachRecordCommandAsEachRole) {
  TestStore store(GetParam());
  const qint64 id = storeSubject(QStringLiteral("郑和"), QStringLiteral("男"), QStringLiteral("40"),
                                 QStringLiteral("2024.05.01"), QStringLiteral("泉州市"));
  threeAccounts();
  const QDir dir(store.path());
  const QString pdf = dir.filePath(QStringLiteral("report.pdf")), csv = dir.filePath(QStringLiteral("out.csv"));
  const struct {
    QStringList command;
    QString writes;  // the file the command writes, if any
    bool admin, counsellor, clerk;
    const char* refusedFor;  // what the refusal names
  } cases[] = {
      {{QStringLiteral("report"), QStringLiteral("--id"), QString::number(id), QStringLiteral("--pdf"), pdf},
       pdf,
       true,
       true,
       false,
       "无权打印已存档案"},
      {{QStringLiteral("export"), QStringLiteral("--csv"), csv}, csv, true, true, false, "无权导出档案"},
      {{QStringLiteral("stats")}, {}, true, true, false, "无权进行统计"},
      {{QStringLiteral("group"), QStringLiteral("--from"), QStringLiteral("2024-01-01"), QStringLiteral("--to"),
        QStringLiteral("2024-12-31")},
       {},
       true,
       true,
       false,
       "无权进行统计"},
      {{QStringLiteral("audit")}, {}, true, false, false, "无权查看审计记录"},
      {{QStringLiteral("check")}, {}, true, false, false, "无权备份或恢复数据"},
  };
  for (const auto& c : cases) {
    for (const auto& [user, allowed] :
         {std::pair{QStringLiteral("admin"), c.admin}, std::pair{QStringLiteral("couns"), c.counsellor},
          std::pair{QStringLiteral("clerk"), c.clerk}}) {
      SCOPED_TRACE(QString(c.command.first() + QLatin1Char(' ') + user).toStdString());
      if (!c.writes.isEmpty()) QFile::remove(c.writes);
      const ToolRun run = toolAs(user, c.command, store);
      EXPECT_EQ(run.exitCode, allowed ? 0 : 1) << run.err.toStdString();
      EXPECT_EQ(QString::fromUtf8(run.err).contains(QString::fromUtf8(c.refusedFor)), !allowed)
          << run.err.toStdString();
      if (!c.writes.isEmpty()) EXPECT_EQ(QFile::exists(c.writes), allowed);
    }
  }
}

// Tries at the same moment take their turns: of 25 tool processes started together with a wrong
// password, five are checked, the other twenty wait, and so does the right password after them.
TEST_P(ToolAccountsOn, TriesAtTheSameMomentAreNeverMoreThanFiveBeforeTheWait) {
  TestStore store(GetParam());
  QString error;
  ASSERT_TRUE(Accounts::loadState(&error));
  ASSERT_TRUE(Accounts::createAdministrator(QStringLiteral("王主任"), QStringLiteral("admin-password"), &error));
  ASSERT_TRUE(
      Accounts::addAccount(QStringLiteral("couns"), Role::Counsellor, QStringLiteral("couns-password"), &error));
  Db::closeAll();
  const QString wrong = passwordFile(store, "not-the-password\n", kOwner);
  // The right password, private, but in a file of another user (who could change it at will).
  const QString foreign = passwordFile(store, "admin-password\n", kOwner);
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_TRUE(nobody);
  ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), nobody->pw_uid, nobody->pw_gid), 0);
  const QString right = passwordFile(store, "couns-password\n", kOwner);
  QStringList arguments{QStringLiteral("stats"),
                        QStringLiteral("--user"),
                        QStringLiteral("couns"),
                        QStringLiteral("--password-file"),
                        wrong,
                        QStringLiteral("--data-dir"),
                        store.path()};
  if (!store.url().isEmpty()) arguments << QStringLiteral("--database") << store.url();
  std::vector<std::unique_ptr<QProcess>> runs;
  for (int i = 0; i < 25; ++i) {
    runs.push_back(std::make_unique<QProcess>());
    runs.back()->start(QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR")).filePath(QStringLiteral("mmpi-tool")),
                       arguments);
  }
  int checkedWrong = 0, waited = 0;
  for (auto& p : runs) {
    ASSERT_TRUE(p->waitForFinished(120000));
    const QString err = QString::fromUtf8(p->readAllStandardError());
    EXPECT_EQ(p->exitCode(), 1) << err.toStdString();
    if (err.contains(QStringLiteral("用户名或密码不正确。")))
      ++checkedWrong;
    else if (err.contains(QStringLiteral("密码已连续输错 5 次，请等")))
      ++waited;
    else
      ADD_FAILURE() << err.toStdString();
  }
  EXPECT_EQ(checkedWrong, 4);
  EXPECT_EQ(waited, 21);  // the fifth, told to wait, and the twenty that came during the wait
  arguments[4] = right;
  const ToolRun late = runTool(arguments);
  EXPECT_EQ(late.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(late.err).contains(QStringLiteral("密码已连续输错 5 次，请等")))
      << late.err.toStdString();
  const auto all = Accounts::list(&error);
  ASSERT_TRUE(all) << error.toStdString();
  for (const Accounts::Account& a : *all)
    EXPECT_EQ(a.failures, a.name == QStringLiteral("couns") ? 5 : 0) << a.name.toStdString();
}

// Without --password-file the password is asked on the terminal (a pseudo-terminal here), not echoed.
TEST(ToolAccounts, ThePasswordIsAskedOnTheTerminalWithoutEcho) {
  TestStore store(StoreKind::Files);
  QString error;
  ASSERT_TRUE(Accounts::loadState(&error));
  ASSERT_TRUE(Accounts::createAdministrator(QStringLiteral("王主任"), QStringLiteral("typed-secret"), &error));
  // This test has no fixture to tidy up after it, so it clears the process-wide account state
  // itself.
  Accounts::setCurrent({});
  Accounts::setInUse(false);
  Db::closeAll();
  // script hands the command to a shell, so paths and the name are quoted. This holds for texts
  // without a single quote of their own.
  auto quoted = [](const QString& a) -> QString { return QLatin1Char('\'') + a + QLatin1Char('\''); };
  const QString command =
      QStringList{quoted(QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR")).filePath(QStringLiteral("mmpi-tool"))),
                  QStringLiteral("stats"),
                  QStringLiteral("--user"),
                  quoted(QStringLiteral("王主任")),
                  QStringLiteral("--data-dir"),
                  quoted(store.path())}
          .join(QLatin1Char(' '));
  QProcess p;
  // With -e script returns the tool's exit code in place of its own, which the check of exitCode()
  // needs; -q drops its own messages, and the typescript goes to /dev/null.
  p.start(QStringLiteral("script"), {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
  ASSERT_TRUE(p.waitForStarted());
  // Collects all the terminal shows. The prompt may arrive in pieces, even split inside a
  // character, so the whole buffer is decoded anew at each pass.
  QByteArray seen;
  // The password is typed once the prompt is up, as a person would.
  while (!QString::fromUtf8(seen).contains(QStringLiteral("操作员 王主任 的密码：")) && p.waitForReadyRead(20000))
    seen += p.readAll();
  // The loop also ends after 20 seconds of silence or when the tool exits, so the prompt is
  // checked before anything is typed.
  ASSERT_TRUE(QString::fromUtf8(seen).contains(QStringLiteral("操作员 王主任 的密码："))) << seen.toStdString();
  p.write("typed-secret\n");
  ASSERT_TRUE(p.waitForFinished(60000));
  seen += p.readAll();
  EXPECT_EQ(p.exitCode(), 0) << seen.toStdString();
  // A terminal repeats typed text unless echo is off, so the password would show up here.
  EXPECT_FALSE(seen.contains("typed-secret")) << seen.toStdString();
  EXPECT_TRUE(QString::fromUtf8(seen).contains(QStringLiteral("样本总数"))) << seen.toStdString();  // the table came
}

// Runs each TEST_P of the fixture twice, on the file store and on the server.
INSTANTIATE_TEST_SUITE_P(BothStores, ToolAccountsOn, ::testing::Values(StoreKind::Files, StoreKind::Server),
                         storeKindName);

// The operator's password is asked on the controlling terminal, not read from standard input: answer
// sheets come down a pipe while the password is typed at the terminal (a pseudo-terminal here),
// without echo; the prompt goes to the terminal alone, the scores to standard output alone.
TEST(ToolAccounts, ThePasswordIsTypedOnTheTerminalWhileSheetsComeDownAPipe) {
  TestStore store(StoreKind::Files);
  QString error;
  ASSERT_TRUE(Accounts::loadState(&error));
  ASSERT_TRUE(Accounts::createAdministrator(QStringLiteral("admin"), QStringLiteral("admin-password"), &error));
  Accounts::setCurrent({});
  Accounts::setInUse(false);
  Db::closeAll();
  const QDir dir(store.path());
  QFile sheets(dir.filePath(QStringLiteral("sheets.txt")));
  ASSERT_TRUE(sheets.open(QIODevice::WriteOnly));
  sheets.write(QStringLiteral("男\t").toUtf8() + QByteArray(399, '1') + "\n" + QStringLiteral("女\t").toUtf8() +
               QByteArray(399, '2') + "\n");
  sheets.close();
  auto quoted = [](const QString& a) -> QString { return QLatin1Char('\'') + a + QLatin1Char('\''); };
  const QString command =
      QStringList{QStringLiteral("cat"),
                  quoted(sheets.fileName()),
                  QStringLiteral("|"),
                  quoted(QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR")).filePath(QStringLiteral("mmpi-tool"))),
                  QStringLiteral("score --user admin --data-dir"),
                  quoted(store.path()),
                  QStringLiteral(">"),
                  quoted(dir.filePath(QStringLiteral("out.txt"))),
                  QStringLiteral("2>"),
                  quoted(dir.filePath(QStringLiteral("err.txt")))}
          .join(QLatin1Char(' '));
  QProcess p;
  p.start(QStringLiteral("script"), {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
  ASSERT_TRUE(p.waitForStarted());
  QByteArray seen;
  while (!QString::fromUtf8(seen).contains(QStringLiteral("操作员 admin 的密码：")) && p.waitForReadyRead(20000))
    seen += p.readAll();
  ASSERT_TRUE(QString::fromUtf8(seen).contains(QStringLiteral("操作员 admin 的密码："))) << seen.toStdString();
  p.write("admin-password\n");
  ASSERT_TRUE(p.waitForFinished(60000));
  seen += p.readAll();
  auto read = [&dir](const char* name) {
    QFile f(dir.filePath(QLatin1String(name)));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  };
  const QByteArray out = read("out.txt"), err = read("err.txt");
  EXPECT_EQ(p.exitCode(), 0) << seen.toStdString() << err.toStdString();
  EXPECT_EQ(out.count('\n'), 2) << out.toStdString() << err.toStdString();
  EXPECT_TRUE(out.startsWith('{')) << out.toStdString();
  EXPECT_FALSE(seen.contains("admin-password")) << "echoed: " << seen.toStdString();
  EXPECT_FALSE(err.contains(QStringLiteral("密码").toUtf8())) << err.toStdString();
}
