// The fast reader of many records against plain reading through QSqlQuery and QVariant, on the files
// and on the server (TestServer): the same values, the same members of a group, the same statistics,
// the rows in the same order, whether the server reads in one part or in several.
#include "core/base/PersonalFields.h"
#include "core/groups/Group.h"
#include "core/groups/Screening.h"
#include "core/records/RecordSql.h"
#include "core/records/StoredRecord.h"
#include "core/scoring/CodeType.h"
#include "core/scoring/Scoring.h"
#include "core/stats/StatsTable.h"
#include "core/store/RowReader.h"
#include "core/store/Schema.h"
#include "support/RecordFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QSqlQuery>
#include <algorithm>
#include <mutex>

namespace {
QSqlDatabase store() { return Db::open(DataFolder::recordsDb(), Db::Kind::Ours); }

QVariantMap person(const QString& name, const QVariant& sex, const QVariant& age, const QVariant& date,
                   const QVariant& source, const QVariantList& raw) {
  QVariantMap m{{QStringLiteral("姓名"), name.isNull() ? QVariant() : QVariant(name)},
                {QStringLiteral("性别"), sex},
                {QStringLiteral("年龄"), age},
                {QStringLiteral("测试日期"), date},
                {QStringLiteral("来源"), source}};
  for (int k = 0; k < FactorOrder::kFactors; ++k)
    m.insert(FactorOrder::typeStrings()[k], k < raw.size() ? raw[k] : QVariant(QMetaType(QMetaType::Int)));
  return m;
}

QVariantList same(int value) { return QVariantList(FactorOrder::kFactors, value); }

// Records with the awkward cases: nulls and blanks in every kind of column, a sex with a blank after
// it, an invalid protocol, two records that tie on every score, a gap in the serial numbers.
void fillRecords(StoreKind kind) {
  const QVariant none;
  const QDate d1(2026, 3, 1), d2(2026, 3, 2);
  QVariantList partly = same(18);
  partly[0] = partly[1] = QVariant(QMetaType(QMetaType::Int));
  QVariantList invalid = same(14);
  invalid[1] = 40;  // F far above its mean
  QVariantList raised = same(22);
  raised[11] = 45, raised[9] = 30;
  QVariantMap first = person(QStringLiteral("甲"), QStringLiteral("男"), 30, d1.toString(Qt::ISODate),
                             QStringLiteral("一中"), same(20));
  first.insert(QStringLiteral("地址"), QStringLiteral("北京\n海淀\t区\\x41 \\N"));  // what the copy format escapes
  addRecord(first);
  addRecord(person(QStringLiteral("乙'\\"), QStringLiteral("女"), 25.5, d1.toString(Qt::ISODate),
                   QStringLiteral(" 一中 "), partly));
  addRecord(person(QString(), QString(QLatin1String("")), none, none, none, {}));
  const qlonglong gone = addRecord(person(QStringLiteral("删"), QStringLiteral("女"), 40, none, none, same(9)));
  addRecord(person(QStringLiteral("丙"), QStringLiteral("男"), 0, d2.toString(Qt::ISODate), QString(), invalid));
  addRecord(
      person(QStringLiteral("丁"), QStringLiteral("男"), 41, d2.toString(Qt::ISODate), QStringLiteral("二中"), raised));
  addRecord(
      person(QStringLiteral("戊"), QStringLiteral("男"), 41, d2.toString(Qt::ISODate), QStringLiteral("二中"), raised));
  addRecord(person(QStringLiteral("己"), QStringLiteral("男 "), 19, d1.toString(Qt::ISODate), QStringLiteral("一中"),
                   same(25)));
  raised[7] = 12, raised[8] = 40;
  addRecord(
      person(QStringLiteral("庚"), QStringLiteral("女"), 61, d2.toString(Qt::ISODate), QStringLiteral("二中"), raised));
  if (kind == StoreKind::Files) {
    // What only the files can hold: a fraction in a score column, a text in the age column.
    QVariantList fraction = same(16);
    fraction[4] = 2.5, fraction[5] = 3.5;
    addRecord(person(QStringLiteral("辛"), QStringLiteral("女"), QStringLiteral("二十"), d1.toString(Qt::ISODate),
                     QStringLiteral("一中"), fraction));
  }
  QSqlQuery q(store());
  q.prepare(QStringLiteral("DELETE FROM \"user\" WHERE \"ID\" = ?"));
  q.addBindValue(gone);
  ASSERT_TRUE(q.exec());
}

// The group as plain reading gives it: each row through QSqlQuery, read as a record's report reads
// it, scored with the norms of its sex, in serial-number order.
std::vector<Groups::Member> plainMembers(const QString& sql, const QVariantList& binds) {
  std::vector<Groups::Member> out;
  CurrentTestRecord scratch;
  QString error;
  EXPECT_TRUE(Scoring::LoadAllNorms(scratch, &error)) << error.toStdString();
  QSqlQuery q(store());
  q.prepare(sql);
  for (const QVariant& v : binds) q.addBindValue(v);
  EXPECT_TRUE(q.exec());
  while (q.next()) {
    StoredRecord::read(q, scratch);
    Groups::Member m;
    m.id = q.value(0).toInt();
    m.name = scratch.name;
    m.setSex(scratch.sex);
    m.age = scratch.age;
    m.ageYears = q.value(PersonalFields::kFields[2].userPosition).toDouble();
    m.date = scratch.test_date;
    m.source = scratch.source;
    m.raw = scratch.raw;
    const Scoring::Sex sex = Scoring::sexOf(m.sex);
    EXPECT_FALSE(Scoring::tScoresFromNorms(sex, m.raw, scratch.norm_us, scratch.norm_cn, m.t_us, m.t_cn));
    m.valid = Scoring::IsValidProtocol(m.raw, m.t_cn, 0);
    if (sex != Scoring::Sex::Other) m.codeType = CodeTypes::CodeType(CodeTypes::toDisplay(m.t_cn, m.female()));
    out.push_back(m);
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return out;
}

QStringList describe(const Groups::Member& m) {
  auto list = [](const Scores& s) {
    QStringList t;
    for (int16_t x : s) t << QString::number(x);
    return t.join(QLatin1Char(' '));
  };
  return {QString::number(m.id),
          m.name,
          m.sex,
          m.age,
          QString::number(m.ageYears, 'g', 17),
          m.date,
          m.source,
          list(m.raw),
          list(m.t_us),
          list(m.t_cn),
          m.valid ? QStringLiteral("valid") : QStringLiteral("invalid"),
          m.codeType,
          m.male()     ? QStringLiteral("male")
          : m.female() ? QStringLiteral("female")
                       : QStringLiteral("other")};
}

// The statistics as plain reading gives them: the scores through QVariant in serial-number order.
Stats::Table plainStats() {
  QStringList cols;
  for (const QString& f : FactorOrder::typeStrings()) cols << Db::quoteIdent(f);
  QSqlQuery q(store());
  EXPECT_TRUE(q.exec(QStringLiteral("SELECT %1 FROM \"user\" ORDER BY \"ID\"").arg(cols.join(QLatin1Char(',')))));
  std::array<QList<int16_t>, FactorOrder::kFactors> lists;
  int count = 0;
  while (q.next()) {
    ++count;
    for (int k = 0; k < FactorOrder::kFactors; ++k) {
      bool ok = false;
      const double d = q.value(k).toDouble(&ok);
      if (q.value(k).isNull() || !ok) continue;
      if (const auto x = Scoring::RoundToInt16(d)) lists[k].append(*x);
    }
  }
  return Stats::fromLists(count, lists);
}

// A row as the tests compare it: each value's text (or null) and its number (or none).
QStringList shown(const Rows::Row& r) {
  QStringList row;
  for (int c = 0; c < r.size(); ++c) {
    const auto n = r.number(c);
    row << (r.isNull(c) ? QStringLiteral("null") : r.text(c)) + QStringLiteral(" | ") +
               (n ? QString::number(*n, 'g', 17) : QStringLiteral("none"));
  }
  return row;
}

QStringList shown(const QSqlQuery& q, int columns) {
  QStringList row;
  for (int c = 0; c < columns; ++c) {
    const QVariant v = q.value(c);
    bool ok = false;
    const double d = v.toDouble(&ok);
    row << (v.isNull() ? QStringLiteral("null") : v.toString()) + QStringLiteral(" | ") +
               (v.isNull() || !ok ? QStringLiteral("none") : QString::number(d, 'g', 17));
  }
  return row;
}

// Records far apart in serial numbers, so that the files are read in several parts, and kept
// answers for some of them: 30 items open, none open, and answers the report cannot read.
void addDistantRecords(int count, int apart) {
  QSqlDatabase db = store();
  for (int i = 1; i <= count; ++i) {
    QVariantMap m = person(QStringLiteral("远%1").arg(i), i % 2 ? QStringLiteral("男") : QStringLiteral("女"), 20 + i,
                           QStringLiteral("2026-05-01"), QStringLiteral("三中"), same(20));
    m.insert(QStringLiteral("ID"), i * apart);
    addRecord(m);
    if (i % 3 == 0) continue;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO \"%1\" (\"ID\", \"answers\") VALUES (?, ?)").arg(Schema::kAnswersTable));
    q.addBindValue(i * apart);
    const QString answers = i % 3 == 1
                                ? QString(30, QLatin1Char('0')) + QString(369, QLatin1Char('1'))
                                : QString(398, QLatin1Char('2')) + QString(1, QLatin1Char(i % 4 == 0 ? 'x' : '1'));
    q.addBindValue(answers);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
}
}  // namespace

class RowReaderOnStore : public ::testing::TestWithParam<StoreKind> {};

TEST_P(RowReaderOnStore, EveryValueAsPlainReadingGivesItInOneOrSeveralParts) {
  TestStore s(GetParam());
  fillRecords(GetParam());
  const QStringList columns = Schema::userColumnNames();
  QList<QStringList> plain;
  QSqlQuery q(store());
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM \"user\" ORDER BY \"ID\"")));
  while (q.next()) {
    QStringList row;
    for (int c = 0; c < columns.size(); ++c) {
      const QVariant v = q.value(c);
      bool ok = false;
      const double d = v.toDouble(&ok);
      row << (v.isNull() ? QStringLiteral("null") : v.toString()) + QStringLiteral(" | ") +
                 (v.isNull() || !ok ? QStringLiteral("none") : QString::number(d, 'g', 17));
    }
    plain << row;
  }
  ASSERT_GE(plain.size(), 8);
  // Several parts: the server reads ranges of serial numbers on connections of their own; every
  // record through COPY, a selection with values of its own through a cursor.
  const Rows::Selection everything, bound{QStringLiteral("SELECT * FROM \"user\" WHERE \"ID\" > ?"), {0}};
  for (const Rows::Selection& selection : {everything, bound})
    for (const int parts : {1, 3, 20}) {
      QList<QStringList> fast;
      QString error;
      Rows::Options options;
      options.parts = parts;
      ASSERT_TRUE(Rows::read(
          store(), columns, selection,
          [&](const Rows::Row& r) {
            QStringList row;
            for (int c = 0; c < r.size(); ++c) {
              const auto n = r.number(c);
              row << (r.isNull(c) ? QStringLiteral("null") : r.text(c)) + QStringLiteral(" | ") +
                         (n ? QString::number(*n, 'g', 17) : QStringLiteral("none"));
            }
            fast << row;
          },
          &error, options))
          << error.toStdString();
      EXPECT_EQ(fast, plain) << "parts " << parts << " " << selection.select.toStdString();
    }
  // A name that is not a column of the table never reaches the SQL.
  QString error;
  EXPECT_FALSE(Rows::read(
      store(), {QStringLiteral("\"ID\"; DROP TABLE \"user\"")}, {}, [](const Rows::Row&) {}, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("缺少字段"))) << error.toStdString();
}

TEST_P(RowReaderOnStore, GroupsAndStatisticsAsPlainReadingGivesThem) {
  TestStore s(GetParam());
  fillRecords(GetParam());
  QString dates;
  QVariantList dateBinds;
  QString error;
  ASSERT_TRUE(Groups::buildSelection({QDate(2026, 3, 1), QDate(2026, 3, 2), {}, {}}, &dates, &dateBinds, &error));
  QString oneSchool;
  QVariantList schoolBinds;
  ASSERT_TRUE(Groups::buildSelection({QDate(2026, 1, 1), QDate(2026, 12, 31), QStringLiteral("一中"), {}}, &oneSchool,
                                     &schoolBinds, &error));
  const std::pair<QString, QVariantList> selections[] = {
      {RecordSql::allRecords().sql(), {}},
      {dates, dateBinds},
      {oneSchool, schoolBinds},
      // Another order than the serial numbers', and a bound value: the members still come by serial number.
      {QStringLiteral("SELECT * FROM \"user\" WHERE \"ID\" <> ? ORDER BY \"姓名\" DESC"), {2}},
  };
  for (const auto& [sql, binds] : selections) {
    std::vector<Groups::Member> fast;
    ASSERT_TRUE(Groups::load(sql, binds, &fast, &error)) << error.toStdString();
    const std::vector<Groups::Member> plain = plainMembers(sql, binds);
    ASSERT_EQ(fast.size(), plain.size()) << sql.toStdString();
    for (size_t i = 0; i < fast.size(); ++i) EXPECT_EQ(describe(fast[i]), describe(plain[i])) << sql.toStdString();
    // The screening list in the same order: the two records that tie come by serial number.
    auto rows = [](const std::vector<Groups::Member>& members) {
      QList<QStringList> out;
      for (const auto& e : Groups::screen(members, 60)) out << Groups::screenRow(e);
      return out;
    };
    EXPECT_EQ(rows(fast), rows(plain)) << sql.toStdString();
  }
  std::vector<Groups::Member> all;
  ASSERT_TRUE(Groups::load(RecordSql::allRecords().sql(), {}, &all, &error));
  const auto listed = Groups::screen(all, 60);
  const auto tie =
      std::find_if(listed.begin(), listed.end(), [](const auto& e) { return e.member->name == QStringLiteral("丁"); });
  ASSERT_NE(tie, listed.end());
  ASSERT_NE(tie + 1, listed.end());
  EXPECT_EQ((tie + 1)->member->name, QStringLiteral("戊"));
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const auto& e) { return !e.member->valid; }));

  Stats::Table fast;
  ASSERT_TRUE(Stats::compute(&fast, &error)) << error.toStdString();
  EXPECT_EQ(Stats::cells(fast), Stats::cells(plainStats()));
  EXPECT_EQ(fast.count, int(all.size()));
}

TEST_P(RowReaderOnStore, PartsPutTogetherAreTheWholeReadingWithTheKeptAnswers) {
  TestStore s(GetParam());
  // The server keeps no answers of its own beside the records; a table of them is joined all the same.
  if (GetParam() == StoreKind::Server) {
    QSqlQuery make(store());
    ASSERT_TRUE(make.exec(Schema::answersTableSql())) << make.lastError().text().toStdString();
  }
  fillRecords(GetParam());
  addDistantRecords(12, 25000);
  const QStringList columns = Schema::userColumnNames();
  const int width = int(columns.size()) + 1;
  QList<QStringList> plain;
  QSqlQuery q(store());
  ASSERT_TRUE(
      q.exec(QStringLiteral("SELECT u.*, a.\"answers\" FROM \"user\" u LEFT JOIN \"%1\" a ON a.\"ID\" = u.\"ID\" "
                            "ORDER BY u.\"ID\"")
                 .arg(Schema::kAnswersTable)));
  while (q.next()) plain << shown(q, width);
  Rows::Options joined;
  joined.joinedTable = Db::findTable(store(), Schema::kAnswersTable);
  joined.joinedColumns = QStringList{QStringLiteral("answers")};
  const Rows::Selection everything, bound{QStringLiteral("SELECT * FROM \"user\" WHERE \"ID\" > ?"), {0}};
  for (const Rows::Selection& selection : {everything, bound})
    for (const int parts : {1, 3, 8}) {
      SCOPED_TRACE("parts " + std::to_string(parts) + " " + selection.select.toStdString());
      std::vector<QList<QStringList>> got(static_cast<size_t>(parts));
      QString error;
      Rows::Options options = joined;
      options.parts = parts;  // the server's own ranges, which its small archive would not need
      ASSERT_TRUE(Rows::readParts(
          store(), columns, selection, parts, [&](int part, const Rows::Row& r) { got.at(size_t(part)) << shown(r); },
          &error, options))
          << error.toStdString();
      QList<QStringList> together;
      int used = 0;
      for (const auto& part : got) {
        together += part;
        used += !part.isEmpty();
      }
      EXPECT_EQ(together, plain);
      // Several parts at once: on the files ranges of serial numbers on connections of their own,
      // on the server the reader's own ranges.
      if (parts > 1) {
        EXPECT_GT(used, 1);
      }
    }
  // A joined table or column that is not the store's never reaches the SQL.
  for (const auto& [table, column] : {std::pair{QStringLiteral("user_answers\" x; --"), QStringLiteral("answers")},
                                      std::pair{joined.joinedTable, QStringLiteral("answers\"; --")}}) {
    Rows::Options wrong;
    wrong.joinedTable = table;
    wrong.joinedColumns = QStringList{column};
    QString error;
    EXPECT_FALSE(Rows::readParts(
        store(), columns, {}, 3, [](int, const Rows::Row&) {}, &error, wrong));
    EXPECT_TRUE(error.contains(QStringLiteral("缺少"))) << error.toStdString();
  }
  // A group read in parts: each member's open items from its own kept answers, in stored order.
  std::vector<Groups::Member> members;
  QString error;
  ASSERT_TRUE(Groups::load(RecordSql::allRecords().sql(), {}, &members, &error)) << error.toStdString();
  ASSERT_TRUE(std::is_sorted(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.id < b.id; }));
  int distant = 0;
  for (const Groups::Member& m : members) {
    if (!m.name.startsWith(QStringLiteral("远"))) continue;
    const int i = m.id / 25000;
    ++distant;
    EXPECT_EQ(m.unanswered, i % 3 == 1 ? 30 : 0) << m.id;
  }
  EXPECT_EQ(distant, 12);
}

// Every part of a file's reading begins in one snapshot: another program rewriting a score of every
// record in one transaction after another never shows a reading two values of it.
TEST(RowReaderOnFiles, PartsSeeOneSnapshotWhileAnotherProgramWrites) {
  TestStore s(StoreKind::Files);
  addDistantRecords(40, 5000);
  QString script = QStringLiteral(".timeout 60000\n");
  for (int i = 0; i < 400; ++i)
    script += QStringLiteral("BEGIN IMMEDIATE; UPDATE \"user\" SET \"L\" = \"L\" + 1; COMMIT;\n");
  QProcess writer;
  writer.start(QStringLiteral("sqlite3"), {DataFolder::recordsDb()});
  ASSERT_TRUE(writer.waitForStarted());
  writer.write(script.toUtf8());
  writer.closeWriteChannel();
  int readings = 0;
  while (writer.state() != QProcess::NotRunning || readings == 0) {
    std::vector<std::vector<qint64>> values(8);
    QString error;
    ASSERT_TRUE(Rows::readParts(
        store(), {QStringLiteral("L")}, {}, 8,
        [&](int part, const Rows::Row& r) { values.at(size_t(part)).push_back(qint64(r.number(0).value_or(-1))); },
        &error))
        << error.toStdString();
    std::vector<qint64> all;
    for (const auto& part : values) all.insert(all.end(), part.begin(), part.end());
    ASSERT_EQ(all.size(), 40u);
    ASSERT_EQ(std::count(all.begin(), all.end(), all.front()), 40) << "reading " << readings;
    ++readings;
    writer.waitForFinished(0);
  }
  EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothStores, RowReaderOnStore, ::testing::Values(StoreKind::Files, StoreKind::Server),
                         storeKindName);
