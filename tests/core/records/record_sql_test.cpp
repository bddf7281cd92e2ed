// RecordQuery and the classified searches as SQL: the rows they find, what they refuse, the plans.
#include "core/records/RecordListModel.h"
#include "core/records/RecordSql.h"
#include "support/RecordFixture.h"
#include "support/TestSupport.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {
// Reads the selection through RecordListModel, so the tests cover the model's paging and row order
// as well as the SQL. The IDs come from column 0 and keep the model's order, which the callers
// compare too.
QList<qlonglong> ids(const RecordSql::Selection& selection) {
  RecordListModel model;
  QString error;
  // EXPECT, not ASSERT: GoogleTest's ASSERT macros return without a value and so cannot stand in a
  // function that returns a list.
  EXPECT_TRUE(model.setSelection(selection, &error)) << error.toStdString();
  while (model.canFetchMore()) model.fetchMore();
  // Filled only after the fetch loop has ended, since rowCount() counts the rows fetched so far
  // and not the rows the query would give.
  QList<qlonglong> out;
  for (int r = 0; r < model.rowCount(); ++r) out << model.record(r).value(0).toLongLong();
  return out;
}

// Asks SQLite how it would run the selection, without fetching any records. The answer has one row
// per step, and column 3 holds the readable text that the tests search.
QString plan(const RecordSql::Selection& selection) {
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + selection.sql());
  // The binds are positional, so they must be added in the order of their placeholders in the SQL.
  for (const QVariant& v : selection.binds) q.addBindValue(v);
  EXPECT_TRUE(q.exec());
  QStringList lines;
  while (q.next()) lines << q.value(3).toString();
  return lines.join(QLatin1Char('\n'));
}

// Ten records: IDs 1..10, ages 20, 22, ..., 38; then ID 11, the youngest.
class RecordSqlTest : public ::testing::Test {
 protected:
  // Index i becomes ID i + 1. Odd i are men (IDs 2, 4, 6, 8, 10), i = 6 has an empty sex, the
  // other even i are women. The ages follow 20 + 2 * i, so ID 6 is 30.
  void SetUp() override {
    // Both kinds of quote, an empty name, a repeated name and one that differs only by a leading
    // space: each would give a wrong result if values were pasted into the SQL, trimmed or loosely
    // compared.
    const QStringList names{QStringLiteral("王芳"), QStringLiteral("赵\"强\""), QStringLiteral("O'Brien"),
                            QStringLiteral(""),     QStringLiteral("王芳"),     QStringLiteral(" 王芳"),
                            QStringLiteral("李明"), QStringLiteral("李明"),     QStringLiteral("张三"),
                            QStringLiteral("李四")};
    for (int i = 0; i < 10; ++i)
      addRecord({{QStringLiteral("姓名"), names[i]},
                 {QStringLiteral("性别"), i == 6  ? QString(QLatin1String(""))
                                          : i % 2 ? QStringLiteral("男")
                                                  : QStringLiteral("女")},
                 {QStringLiteral("年龄"), 20 + 2 * i}});
    // The lowest age has the highest ID, so a result sorted by age would put 11 first and not
    // last. Its sex is left out, unlike ID 7, whose sex is an empty text.
    addRecord({{QStringLiteral("姓名"), QStringLiteral("最年轻")}, {QStringLiteral("年龄"), 19.5}});
  }
  // GoogleTest makes a new fixture object for each test, and members are built before SetUp()
  // runs. The records thus go into a folder of their own, and the expected IDs can start at 1.
  TestDataFolder folder;
};
}  // namespace

// Each case goes the whole way from the raw texts through buildRecordQuery() to the rows of the
// model.
TEST_F(RecordSqlTest, EveryConditionFindsItsRows) {
  struct Case {
    const char* column;
    const char* op;
    QString v1, v2;
    QList<qlonglong> expected;
  };
  // "between" includes both ends: ages 24 to 28 are IDs 3, 4 and 5. Case in the column name and
  // spaces around the operator or a number are ignored, but a space in a name counts, so " 王芳"
  // finds ID 6 alone. An empty value matches empty texts here; it does not lift the condition.
  const QList<Case> cases{
      {"", "", {}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"ID", "=", QStringLiteral("3"), {}, {3}},
      {"ID", "<", QStringLiteral("3"), {}, {1, 2}},
      {"ID", ">", QStringLiteral("8"), {}, {9, 10, 11}},
      {"ID", "between", QStringLiteral("3"), QStringLiteral("7"), {3, 4, 5, 6, 7}},
      {"id", " between ", QStringLiteral(" 3 "), QStringLiteral("7"), {3, 4, 5, 6, 7}},
      {"ID", "<", QStringLiteral("1"), {}, {}},
      {"ID", ">", QStringLiteral("2.5"), QStringLiteral("ignored"), {3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"年龄", "=", QStringLiteral("30"), {}, {6}},
      {"年龄", "<", QStringLiteral("24"), {}, {1, 2, 11}},
      {"年龄", ">", QStringLiteral("35.5"), {}, {9, 10}},
      {"年龄", "between", QStringLiteral("24"), QStringLiteral("28"), {3, 4, 5}},
      {"年龄", "<", QStringLiteral("100"), {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},  // table order
      {"姓名", "=", QStringLiteral("王芳"), {}, {1, 5}},
      {"姓名", "=", QStringLiteral("赵\"强\""), {}, {2}},
      {"姓名", "=", QStringLiteral("O'Brien"), {}, {3}},
      {"姓名", "=", QString(), {}, {4}},
      {"姓名", "=", QStringLiteral(" 王芳"), {}, {6}},
      {"性别", "=", QStringLiteral("男"), {}, {2, 4, 6, 8, 10}},
      {"性别", "=", QString(), {}, {7}},
  };
  for (const Case& c : cases) {
    const RecordQueryRecord q{QString::fromUtf8(c.column), QString::fromUtf8(c.op), c.v1, c.v2};
    QString error;
    RecordSql::Selection sel;
    // Stops the test on a refusal, as there would be no selection left to run.
    ASSERT_TRUE(buildRecordQuery(q, &sel, &error)) << c.column << " " << c.op << " " << c.v1.toStdString();
    // Values have to travel as binds. Empty values are left out of the check because any string
    // contains the empty one; trimmed() makes " 3 " be looked for as "3".
    EXPECT_FALSE(!c.v1.isEmpty() && sel.sql().contains(c.v1.trimmed()))
        << "value in the SQL text: " << sel.sql().toStdString();
    EXPECT_EQ(ids(sel), c.expected) << c.column << " " << c.op << " " << c.v1.toStdString();
  }
}

TEST_F(RecordSqlTest, InvalidQueriesAreRefusedBeforeAnySql) {
  // Numbers must be plain decimals, so "1e3" is refused although it could be parsed. "between"
  // needs both values, and text columns take "=" only. Column and operator cannot be bound in SQL,
  // so they must match a known one or the query is refused.
  const QList<RecordQueryRecord> cases{
      {QStringLiteral("ID"), QStringLiteral("="), QStringLiteral("3a"), {}},
      {QStringLiteral("ID"), QStringLiteral("="), QStringLiteral("a"), {}},
      {QStringLiteral("ID"), QStringLiteral("="), QString(), {}},
      {QStringLiteral("年龄"), QStringLiteral("<"), QStringLiteral("二十"), {}},
      {QStringLiteral("年龄"), QStringLiteral("="), QStringLiteral("1e3"), {}},
      {QStringLiteral("ID"), QStringLiteral("between"), QStringLiteral("3"), QString()},
      {QStringLiteral("ID"), QStringLiteral("between"), QString(), QStringLiteral("7")},
      {QStringLiteral("ID"), QStringLiteral(">="), QStringLiteral("3"), {}},
      {QStringLiteral("ID"), QStringLiteral("= 1 OR 1 ="), QStringLiteral("1"), {}},
      {QStringLiteral("ID"), QStringLiteral("like"), QStringLiteral("3"), {}},
      {QStringLiteral("ID"), QString(), QStringLiteral("3"), {}},
      {QStringLiteral("姓名"), QStringLiteral("<"), QStringLiteral("王芳"), {}},
      {QStringLiteral("性别"), QStringLiteral("between"), QStringLiteral("男"), QStringLiteral("女")},
      {QStringLiteral("地址"), QStringLiteral("="), QStringLiteral("x"), {}},
      {QStringLiteral("ID\" OR 1=1 --"), QStringLiteral("="), QStringLiteral("1"), {}},
  };
  for (const RecordQueryRecord& q : cases) {
    // Starts with a condition and a bind already in place, so the checks below show that a refusal
    // clears them. An empty selection would pass even if it were never touched.
    RecordSql::Selection sel{QStringLiteral("stale"), {1}};
    QString error;
    EXPECT_FALSE(buildRecordQuery(q, &sel, &error))
        << q.column.toStdString() << " " << q.op.toStdString() << " " << q.value1.toStdString();
    EXPECT_TRUE(sel.where.isEmpty());
    EXPECT_TRUE(sel.binds.isEmpty());
    EXPECT_FALSE(error.isEmpty());
  }
}

// TEMP B-TREE is SQLite's wording for a separate sorting step. Its absence means that the rows
// already leave the index or the table in the order asked for.
TEST_F(RecordSqlTest, SearchesUseTheIndexesAndNeedNoSort) {
  QString error;
  RecordSql::Selection sel;
  ASSERT_TRUE(
      buildRecordQuery({QStringLiteral("姓名"), QStringLiteral("="), QStringLiteral("王芳"), {}}, &sel, &error));
  QString p = plan(sel);
  EXPECT_TRUE(p.contains(QStringLiteral("USING INDEX user_name"))) << p.toStdString();
  EXPECT_FALSE(p.contains(QStringLiteral("TEMP B-TREE"))) << p.toStdString();

  ASSERT_TRUE(buildRecordQuery(
      {QStringLiteral("ID"), QStringLiteral("between"), QStringLiteral("3"), QStringLiteral("7")}, &sel, &error));
  p = plan(sel);
  // ID is the table's own key, so a range of IDs is found and read in ID order in one walk.
  EXPECT_TRUE(p.contains(QStringLiteral("INTEGER PRIMARY KEY"))) << p.toStdString();
  EXPECT_FALSE(p.contains(QStringLiteral("TEMP B-TREE"))) << p.toStdString();

  // With no condition the table is walked from start to end, which is ID order already.
  ASSERT_TRUE(buildRecordQuery({}, &sel, &error));
  p = plan(sel);
  EXPECT_FALSE(p.contains(QStringLiteral("TEMP B-TREE"))) << p.toStdString();

  for (const char* op : {"=", "<", ">", "between"}) {
    ASSERT_TRUE(buildRecordQuery(
        {QStringLiteral("年龄"), QString::fromLatin1(op), QStringLiteral("20"), QStringLiteral("30")}, &sel, &error));
    p = plan(sel);
    // "=" uses the age index (its rows are in ID order within one age); a range walks the table.
    if (std::string(op) == "=") {
      EXPECT_TRUE(p.contains(QStringLiteral("USING INDEX user_age"))) << p.toStdString();
    }
    EXPECT_FALSE(p.contains(QStringLiteral("TEMP B-TREE"))) << op << p.toStdString();
  }

  // Only the use of the index is checked for dates, not the sorting.
  p = plan(RecordSql::buildDate(QDate(2003, 9, 5)));
  EXPECT_TRUE(p.contains(QStringLiteral("USING INDEX user_date"))) << p.toStdString();
}

// Unlike buildRecordQuery(), an empty value here means no condition: the empty sex gives all 11
// records, where the query above finds only ID 7.
TEST_F(RecordSqlTest, ClassifiedTextSearches) {
  QString error;
  RecordSql::Selection sel;
  ASSERT_TRUE(RecordSql::buildEquals(QStringLiteral("姓名"), QStringLiteral("李明"), &sel, &error));
  EXPECT_EQ(ids(sel), (QList<qlonglong>{7, 8}));
  ASSERT_TRUE(RecordSql::buildEquals(QStringLiteral("性别"), QString(), &sel, &error));
  EXPECT_EQ(ids(sel).size(), 11);  // no condition
  EXPECT_FALSE(RecordSql::buildEquals(QStringLiteral("地址"), QStringLiteral("x"), &sel, &error));
}

TEST(RecordSqlDate, TheCalendarDayAndNothingElse) {
  TestDataFolder folder;
  addRecord(
      {{QStringLiteral("姓名"), QStringLiteral("五日")}, {QStringLiteral("测试日期"), QStringLiteral("2003-09-05")}});
  addRecord(
      {{QStringLiteral("姓名"), QStringLiteral("六日")}, {QStringLiteral("测试日期"), QStringLiteral("2003-09-06")}});
  addRecord({{QStringLiteral("姓名"), QStringLiteral("无日期")}});

  // Takes the three texts as typed and gives an empty result if they form no date, hence the
  // ASSERT before it is dereferenced.
  const auto day = RecordSql::queryDate(QStringLiteral("2003"), QStringLiteral("9"), QStringLiteral("5"));
  ASSERT_TRUE(day);
  EXPECT_EQ(ids(RecordSql::buildDate(*day)), (QList<qlonglong>{1}));
  // The next day finds the second record only, and the day after that finds nothing, so the record
  // without a date never matches.
  EXPECT_EQ(ids(RecordSql::buildDate(day->addDays(1))), (QList<qlonglong>{2}));
  EXPECT_TRUE(ids(RecordSql::buildDate(day->addDays(2))).isEmpty());

  EXPECT_EQ(RecordSql::queryDate(QStringLiteral("2003"), QStringLiteral("09"), QStringLiteral("05")), day);
  EXPECT_EQ(RecordSql::queryDate(QStringLiteral("2004"), QStringLiteral("2"), QStringLiteral("29")),
            QDate(2004, 2, 29));
  // Days missing from the calendar (29 February in a common year), months and days out of range, a
  // sign, and texts that are no number all give no date.
  for (const auto& [y, m, d] :
       {std::tuple{"2003", "2", "30"}, std::tuple{"2003", "2", "29"}, std::tuple{"2003", "13", "1"},
        std::tuple{"2003", "9", "x"}, std::tuple{"abc", "9", "5"}, std::tuple{"", "9", "5"},
        std::tuple{"2003", "-9", "5"}, std::tuple{"2003", "9", "0"}})
    EXPECT_FALSE(RecordSql::queryDate(QString::fromUtf8(y), QString::fromUtf8(m), QString::fromUtf8(d)))
        << y << "-" << m << "-" << d;
}

// Today's date is passed in, so the result does not hang on the clock. Both ends count: 2031 -
// 2000 + 1 = 32.
TEST(RecordSqlDate, YearListRunsToThisYear) {
  const QStringList years = RecordSql::yearList(QDate(2031, 6, 1));
  EXPECT_EQ(years.first(), QStringLiteral("2000"));
  EXPECT_EQ(years.last(), QStringLiteral("2031"));
  EXPECT_EQ(years.size(), 32);
}
