// Keeping records no longer than the clinic's policy: exactly the records past it are listed (a
// table of test dates around the last day kept), and processing them deletes them or keeps them
// pseudonymised, whole or not at all, with one row of the trail. On both stores (TestServer).
#include "core/rights/Retention.h"
#include "core/audit/Audit.h"
#include "core/base/Clock.h"
#include "core/base/Settings.h"
#include "core/groups/GroupSummary.h"
#include "core/records/StoredConsent.h"
#include "core/rights/Correction.h"
#include "core/store/Aggregates.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"
#include "support/SubjectFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

using Retention::Action;
using Retention::Policy;

namespace {
QSqlDatabase records() { return Db::open(DataFolder::recordsDb(), Db::Kind::Ours); }

QVariantMap row(const QString& table, const QString& key, qint64 id) {
  QSqlQuery q(records());
  q.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(Db::quoteIdent(table), Db::quoteIdent(key)));
  q.addBindValue(id);
  EXPECT_TRUE(q.exec());
  QVariantMap values;
  if (!q.next()) return values;
  for (int i = 0; i < q.record().count(); ++i) values[q.record().fieldName(i)] = q.value(i);
  return values;
}

void exec(const QString& sql) {
  QSqlQuery q(records());
  ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << " " << Db::describe(q.lastError()).toStdString();
}

QList<qint64> dueIds(const Policy& policy) {
  QList<Retention::Due> due;
  QString error;
  EXPECT_TRUE(Retention::due(policy, &due, &error)) << error.toStdString();
  QList<qint64> ids;
  for (const Retention::Due& d : due) ids << d.id;
  return ids;
}

Aggregates::Sums kept() {
  Aggregates::Sums sums, counted;
  QString error;
  EXPECT_TRUE(Aggregates::read(records(), &sums, &error)) << error.toStdString();
  EXPECT_TRUE(Aggregates::scan(records(), &counted, &error)) << error.toStdString();
  EXPECT_EQ(sums, counted) << "the kept sums follow the records";
  return sums;
}

bool filesHold(const QByteArray& bytes) {
  for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
    QFile f(DataFolder::recordsDb() + suffix);
    if (f.open(QIODevice::ReadOnly) && f.readAll().contains(bytes)) return true;
  }
  return false;
}

qint64 tested(const QString& date, const QString& name = QStringLiteral("周一")) {
  return storeSubject(name, QStringLiteral("女"), QStringLiteral("37"), date,
                      QStringLiteral("杭州市") + name + QStringLiteral("家"));
}

class RetentionTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void TearDown() override { Clock::setToday({}); }
};
}  // namespace

TEST_P(RetentionTest, ListsExactlyTheRecordsPastTheirLastDayKept) {
  TestStore store(GetParam());
  const qint64 leap = tested(QStringLiteral("2020.02.29")), march1 = tested(QStringLiteral("2020.03.01")),
               march2 = tested(QStringLiteral("2020.03.02")), leap24 = tested(QStringLiteral("2024.02.29")),
               feb28 = tested(QStringLiteral("2023.02.28"));
  const qint64 undated = tested(QStringLiteral("2020.01.01"));
  exec(QStringLiteral("UPDATE \"user\" SET \"测试日期\" = NULL WHERE \"ID\" = %1").arg(undated));
  struct Case {
    int years;
    QDate today;
    QList<qint64> past;
  } cases[] = {
      // A test on 2020-03-01 is kept to 2025-03-01 and past it from the day after.
      {5, {2025, 2, 28}, {}},
      {5, {2025, 3, 1}, {leap}},  // 29 February is kept to 28 February of a common year
      {5, {2025, 3, 2}, {leap, march1}},
      {5, {2025, 3, 3}, {leap, march1, march2}},
      {4, {2024, 2, 29}, {}},  // ... and to 29 February of a leap year
      {4, {2024, 3, 1}, {leap}},
      {1, {2024, 2, 28}, {leap, march1, march2}},
      {1, {2024, 2, 29}, {leap, march1, march2, feb28}},  // 28 February a year before 29 February
      {1, {2025, 2, 28}, {leap, march1, march2, feb28}},
      {1, {2025, 3, 1}, {leap, march1, march2, feb28, leap24}},  // the oldest test first
      {0, {2030, 1, 1}, {}},                                     // no policy: nothing is ever past it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 年，%2").arg(c.years).arg(c.today.toString(Qt::ISODate)).toStdString());
    Clock::setToday(c.today);
    for (Action action : {Action::Delete, Action::Pseudonymise}) EXPECT_EQ(dueIds({c.years, action}), c.past);
  }
  // What is listed to be shown: the first ones and how many there are.
  Clock::setToday({2025, 3, 2});
  QList<Retention::Due> due;
  QString error;
  qint64 total = 0;
  ASSERT_TRUE(Retention::due({5, Action::Delete}, &due, &error, 1, &total));
  EXPECT_EQ(due.size(), 1);
  EXPECT_EQ(total, 2);
  EXPECT_EQ(due[0].tested, QDate(2020, 2, 29));
  EXPECT_EQ(due[0].name, QStringLiteral("周一"));
  EXPECT_EQ(due[0].sex, QStringLiteral("女"));
}

TEST_P(RetentionTest, PseudonymisingKeepsTheStatisticsAndClearsWhoTheyWere) {
  TestStore store(GetParam());
  Clock::setToday({2026, 1, 10});
  const qint64 old = tested(QStringLiteral("2019.06.01"), QStringLiteral("司马未名"));
  const qint64 recent = tested(QStringLiteral("2024.06.01"), QStringLiteral("近来"));
  const qint64 typed = tested(QStringLiteral("2019.07.01"), QStringLiteral("东方自填"));
  const bool server = GetParam() == StoreKind::Server;
  exec(QStringLiteral("UPDATE \"user\" SET \"文化\" = '在杭州某校读初二', \"来源\" = '王医生转介', \"年龄\" = 9 "
                      "WHERE \"ID\" = %1")
           .arg(typed));
  exec(QStringLiteral("UPDATE \"mmpi_consent\" SET \"way\" = 'guardian', \"guardian_name\" = '司马大名', "
                      "\"guardian_relation\" = '父亲' WHERE \"ID\" = %1")
           .arg(old));
  for (const QString& sql : Schema::paperTablesSql(server)) exec(sql);
  exec(
      QStringLiteral("INSERT INTO \"mmpi_paper\" (\"name\", \"sex\", \"age\", \"address\", \"stage\", \"first\", "
                     "\"second\", \"record\") VALUES ('司马未名', '女', '37', '杭州市司马未名家', 'saved', '', '', %1)")
          .arg(old));
  // A correction keeps the old and new names and a reason naming the person.
  {
    PersonalTexts texts;
    QString why;
    ASSERT_TRUE(Correction::current(old, &texts, &why)) << why.toStdString();
    const PersonalTexts shown = texts;
    texts.name = QStringLiteral("司马正名");
    QStringList changes;
    ASSERT_TRUE(Correction::correct(old, shown, texts, QStringLiteral("司马大名来电"), &changes, &why))
        << why.toStdString();
  }
  const QVariantMap before = row(QStringLiteral("user"), QStringLiteral("ID"), old);
  const QVariantMap consentBefore = row(StoredConsent::kTable, QStringLiteral("ID"), old);
  const QVariantMap answersBefore = row(QStringLiteral("user_answers"), QStringLiteral("ID"), old);
  const Aggregates::Sums sums = kept();
  ASSERT_TRUE(Audit::record(Audit::Action::Backup, {}, QStringLiteral("备份到文件夹 /mnt/usb")));
  if (!server) QSqlQuery(records()).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));

  const Policy policy{5, Action::Pseudonymise};
  ASSERT_EQ(dueIds(policy), (QList<qint64>{old, typed}));
  Retention::Outcome outcome;
  QString error;
  ASSERT_TRUE(Retention::apply(policy, {old, typed, recent}, &outcome, &error)) << error.toStdString();
  EXPECT_EQ(outcome.done, (QList<qint64>{old, typed}));
  EXPECT_EQ(outcome.notDue, QList<qint64>{recent}) << "a record inside the policy is never processed";

  const QVariantMap after = row(QStringLiteral("user"), QStringLiteral("ID"), old);
  EXPECT_EQ(after.value(QStringLiteral("姓名")).toString(), Retention::kPseudonym);
  EXPECT_EQ(after.value(QStringLiteral("年龄")).toDouble(), 36.0) << "37 is of the group report's band 36–45";
  for (const char* gone : {"职业", "民族", "地址"})
    EXPECT_EQ(after.value(QString::fromUtf8(gone)).toString(), QString()) << gone;
  for (const char* stays : {"性别", "测试日期", "文化", "来源", "L", "F", "K", "Hs", "Si"})
    EXPECT_EQ(after.value(QString::fromUtf8(stays)), before.value(QString::fromUtf8(stays))) << stays;
  EXPECT_EQ(row(QStringLiteral("user_answers"), QStringLiteral("ID"), old), answersBefore);
  const QVariantMap consent = row(StoredConsent::kTable, QStringLiteral("ID"), old);
  EXPECT_EQ(consent.value(QStringLiteral("guardian_name")).toString(), QString());
  EXPECT_EQ(consent.value(QStringLiteral("guardian_relation")).toString(), QString());
  for (const char* stays : {"agreed_at", "notice_version", "notice_digest", "way"})
    EXPECT_EQ(consent.value(QString::fromUtf8(stays)), consentBefore.value(QString::fromUtf8(stays))) << stays;
  EXPECT_EQ(row(Schema::kCorrectionsTable, QStringLiteral("ID"), old), QVariantMap{}) << "the correction went";
  const QVariantMap paper = row(QStringLiteral("mmpi_paper"), QStringLiteral("record"), old);
  EXPECT_TRUE(paper.value(QStringLiteral("name")).isNull());
  EXPECT_TRUE(paper.value(QStringLiteral("address")).isNull());
  EXPECT_EQ(paper.value(QStringLiteral("sex")).toString(), QStringLiteral("女"));
  // Typed outside the lists, education and source were free text; a child stays under 18.
  const QVariantMap other = row(QStringLiteral("user"), QStringLiteral("ID"), typed);
  EXPECT_EQ(other.value(QStringLiteral("文化")).toString(), QString());
  EXPECT_EQ(other.value(QStringLiteral("来源")).toString(), QString());
  EXPECT_EQ(other.value(QStringLiteral("年龄")).toDouble(), 17.0);
  EXPECT_EQ(row(QStringLiteral("user"), QStringLiteral("ID"), recent).value(QStringLiteral("姓名")).toString(),
            QStringLiteral("近来"));

  EXPECT_EQ(kept(), sums) << "the statistics count the same records, sexes and scores";
  EXPECT_TRUE(dueIds(policy).isEmpty()) << "a pseudonymised record is not listed again";
  EXPECT_EQ(dueIds({5, Action::Delete}), (QList<qint64>{old, typed})) << "deleting takes them as they are";

  QList<Audit::Entry> rows;
  ASSERT_TRUE(Audit::read({}, &rows, &error));
  const Audit::Entry& last = rows.last();
  EXPECT_EQ(last.actionKey, Audit::actionKey(Audit::Action::Correct));
  EXPECT_EQ(last.records, Audit::idText({old, typed}));
  EXPECT_TRUE(last.detail.contains(QStringLiteral("共 2 条"))) << last.detail.toStdString();
  for (const Audit::Entry& e : rows)
    for (const QString& name : {QStringLiteral("司马"), QStringLiteral("东方"), QStringLiteral("王医生")})
      EXPECT_FALSE(e.detail.contains(name)) << e.detail.toStdString();
  const QString said = Retention::message(outcome);
  EXPECT_TRUE(said.contains(QStringLiteral("/mnt/usb"))) << said.toStdString();
  if (!server) {
    EXPECT_TRUE(outcome.bytesCleared);
    for (const QString& gone : {QStringLiteral("司马未名"), QStringLiteral("司马正名"), QStringLiteral("司马大名"),
                                QStringLiteral("杭州市司马未名家")})
      EXPECT_FALSE(filesHold(gone.toUtf8())) << gone.toStdString();
  }
}

TEST_P(RetentionTest, DeletingTakesTheRecordsWithAllKeptWithThem) {
  TestStore store(GetParam());
  Clock::setToday({2026, 1, 10});
  const qint64 old = tested(QStringLiteral("2020.01.09"), QStringLiteral("甲"));
  const qint64 last = tested(QStringLiteral("2020.01.10"), QStringLiteral("乙"));
  const Aggregates::Sums sums = kept();
  Retention::Outcome outcome;
  QString error;
  const Policy policy{6, Action::Delete};
  ASSERT_TRUE(Retention::apply(policy, dueIds(policy), &outcome, &error)) << error.toStdString();
  EXPECT_EQ(outcome.done, QList<qint64>{old});
  for (const QString& t : {QStringLiteral("user"), QStringLiteral("user_answers"), StoredConsent::kTable})
    EXPECT_TRUE(row(t, QStringLiteral("ID"), old).isEmpty()) << t.toStdString();
  EXPECT_FALSE(row(QStringLiteral("user"), QStringLiteral("ID"), last).isEmpty());
  const Aggregates::Sums now = kept();
  EXPECT_EQ(now.records, sums.records - 1);
  EXPECT_EQ(now.women, sums.women - 1);
  QList<Audit::Entry> rows;
  ASSERT_TRUE(Audit::read({}, &rows, &error));
  EXPECT_EQ(rows.last().actionKey, Audit::actionKey(Audit::Action::Delete));
  EXPECT_TRUE(rows.last().detail.startsWith(
      QStringLiteral("记录 %1 已删除（保存期限已过：测试后保存 6 年，共 1 条）").arg(old)))
      << rows.last().detail.toStdString();
  EXPECT_TRUE(Retention::message(outcome).contains(QStringLiteral("保存期限已过")));
}

// The group report counts a pseudonymised record in the age band it counted it in before; an age not
// given stays so.
TEST_P(RetentionTest, EveryAgeStaysInItsGroupReportBand) {
  TestStore store(GetParam());
  Clock::setToday({2026, 1, 10});
  const QString ages[] = {
      QStringLiteral("9"),  QStringLiteral("17"), QStringLiteral("18"), QStringLiteral("25"), QStringLiteral("26"),
      QStringLiteral("45"), QStringLiteral("60"), QStringLiteral("61"), QStringLiteral("88"), QString()};
  QList<qint64> ids;
  for (const QString& age : ages)
    ids << storeSubject(QStringLiteral("某人"), QStringLiteral("男"), age.isEmpty() ? QStringLiteral("30") : age,
                        QStringLiteral("2019.01.01"), QStringLiteral("某地"));
  exec(QStringLiteral("UPDATE \"user\" SET \"年龄\" = NULL WHERE \"ID\" = %1").arg(ids.last()));
  Retention::Outcome outcome;
  QString error;
  ASSERT_TRUE(Retention::apply({5, Action::Pseudonymise}, ids, &outcome, &error)) << error.toStdString();
  ASSERT_EQ(outcome.done, ids);
  for (int i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ages[i].toStdString());
    const QVariant kept = row(QStringLiteral("user"), QStringLiteral("ID"), ids[i]).value(QStringLiteral("年龄"));
    if (ages[i].isEmpty()) {
      EXPECT_TRUE(kept.isNull());
      continue;
    }
    EXPECT_EQ(Groups::ageBandOf(kept.toDouble()), Groups::ageBandOf(ages[i].toDouble()));
  }
  EXPECT_NE(row(QStringLiteral("user"), QStringLiteral("ID"), ids[0]).value(QStringLiteral("年龄")).toDouble(), 9.0);
}

// A statement failing in the middle (the second record's consent refused), or the trail refusing its
// row, leaves every record as it was.
TEST_P(RetentionTest, AFailureAnywhereChangesNothing) {
  const bool server = GetParam() == StoreKind::Server;
  for (const bool atTheTrail : {false, true})
    for (Action action : {Action::Pseudonymise, Action::Delete}) {
      SCOPED_TRACE(Retention::actionName(action).toStdString() + (atTheTrail ? " trail" : " consent"));
      TestStore store(GetParam());
      Clock::setToday({2026, 1, 10});
      const qint64 a = tested(QStringLiteral("2019.01.01"), QStringLiteral("赵甲"));
      const qint64 b = tested(QStringLiteral("2019.01.02"), QStringLiteral("钱乙"));
      const QString table = atTheTrail ? QStringLiteral("mmpi_audit") : StoredConsent::kTable;
      const QString when = atTheTrail ? QStringLiteral("") : QStringLiteral(" WHEN (OLD.\"ID\" = %1)").arg(b);
      if (server) {
        exec(
            QStringLiteral("CREATE FUNCTION \"refuse\"() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN RAISE EXCEPTION 'refused'; END$$"));
        exec(QStringLiteral("CREATE TRIGGER \"refuse\" BEFORE %1 ON %2 FOR EACH ROW%3 EXECUTE FUNCTION \"refuse\"()")
                 .arg(atTheTrail ? QStringLiteral("INSERT") : QStringLiteral("UPDATE OR DELETE"), Db::quoteIdent(table),
                      when));
      } else {
        exec(QStringLiteral("CREATE TRIGGER \"refuse\" BEFORE %1 ON %2%3 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                 .arg(atTheTrail                 ? QStringLiteral("INSERT")
                      : action == Action::Delete ? QStringLiteral("DELETE")
                                                 : QStringLiteral("UPDATE"),
                      Db::quoteIdent(table), when));
      }
      const QVariantMap before = row(QStringLiteral("user"), QStringLiteral("ID"), a);
      Retention::Outcome outcome;
      QString error;
      EXPECT_FALSE(Retention::apply({5, action}, {a, b}, &outcome, &error));
      EXPECT_FALSE(error.isEmpty());
      if (atTheTrail) {
        EXPECT_TRUE(error.contains(QStringLiteral("未能写入审计记录"))) << error.toStdString();
      }
      EXPECT_EQ(row(QStringLiteral("user"), QStringLiteral("ID"), a), before);
      EXPECT_FALSE(row(QStringLiteral("user"), QStringLiteral("ID"), b).isEmpty());
      EXPECT_EQ(row(StoredConsent::kTable, QStringLiteral("ID"), a).value(QStringLiteral("ID")).toLongLong(), a);
      EXPECT_EQ(dueIds({5, action}), (QList<qint64>{a, b})) << "still listed for the next start";
      kept();
    }
}

// The policy is the store's, for every seat of it, with a trail row when it changes; a store without
// one takes the settings file's, which makes a policy only when both keys make sense.
TEST_P(RetentionTest, ThePolicyIsTheStoresOnceSet) {
  TestStore store(GetParam());
  struct Case {
    const char *years, *action;
    int expectedYears;
    Action expectedAction;
  } cases[] = {
      {"5", "delete", 5, Action::Delete},        {" 2 ", "pseudonymise", 2, Action::Pseudonymise},
      {"", "delete", 0, Action::Pseudonymise},   {"0", "delete", 0, Action::Pseudonymise},
      {"-3", "delete", 0, Action::Pseudonymise}, {"五", "delete", 0, Action::Pseudonymise},
      {"3", "burn", 0, Action::Pseudonymise},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.years) + " " + c.action);
    Settings::setText(Settings::Key::RetentionYears, QString::fromUtf8(c.years));
    Settings::setText(Settings::Key::RetentionAction, QString::fromUtf8(c.action));
    const Policy p = Retention::policy();
    EXPECT_EQ(p.years, c.expectedYears);
    if (p.on()) EXPECT_EQ(p.action, c.expectedAction);
  }
  const auto trailRows = [] {
    QList<Audit::Entry> rows;
    Audit::Filter f;
    f.action = Audit::Action::RetentionPolicy;
    EXPECT_TRUE(Audit::read(f, &rows, nullptr));
    return rows;
  };
  QString error;
  ASSERT_TRUE(Retention::setPolicy({7, Action::Delete}, &error)) << error.toStdString();
  ASSERT_TRUE(Retention::setPolicy({7, Action::Delete}, &error)) << error.toStdString();
  // Another seat's settings file no longer counts.
  Settings::setText(Settings::Key::RetentionYears, QStringLiteral("1"));
  EXPECT_EQ(Retention::policy().years, 7);
  EXPECT_EQ(Retention::policy().action, Action::Delete);
  ASSERT_TRUE(Retention::setPolicy({}, &error)) << error.toStdString();
  EXPECT_FALSE(Retention::policy().on()) << "switched off in the store, whatever the settings file says";
  EXPECT_EQ(Retention::describe(Retention::policy()), QStringLiteral("未设定保存期限"));
  const QList<Audit::Entry> rows = trailRows();
  ASSERT_EQ(rows.size(), 2) << "one row for each change, none for the same policy again";
  EXPECT_EQ(rows[0].detail, QStringLiteral("保存期限改为：测试后保存 7 年，然后删除"));
  EXPECT_EQ(rows[1].detail, QStringLiteral("保存期限改为：未设定保存期限"));
  Settings::setText(Settings::Key::RetentionYears, QString());
}

INSTANTIATE_TEST_SUITE_P(BothStores, RetentionTest, ::testing::Values(StoreKind::Files, StoreKind::Server),
                         storeKindName);
