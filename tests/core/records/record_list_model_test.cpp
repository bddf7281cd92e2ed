// The paged record list model on the files and on the server (TestServer): page by page it gives the
// rows a plain query gives, in the same order, across page boundaries and ties in the sort column.
#include "core/records/RecordListModel.h"
#include "core/records/RecordSql.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace {
// Compares what the paged model delivers with what a plain query returns for the same selection,
// row by row as joined text. Helpers insert records, read the plain rows and drain the model page
// by page; each test opens its own store, so record IDs start afresh. The small page size makes a
// few dozen rows span several pages and lets runs of equal sort values cross the page boundaries.
constexpr int kPage = 4;

// The age is a QVariant so that it can be empty or a fraction. A failed ASSERT leaves only this
// helper, not the test that called it.
void insert(const QString& name, const QString& sex, const QVariant& age) {
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  q.prepare(QStringLiteral("INSERT INTO \"user\" (\"姓名\", \"性别\", \"年龄\") VALUES (?, ?, ?)"));
  q.addBindValue(name);
  q.addBindValue(sex);
  q.addBindValue(age);
  ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
}

// Each row as its cells' texts joined.
QString rowText(const QList<QVariant>& cells) {
  QStringList out;
  // An empty value gets its own mark, so that it is not taken for an empty text when rows are
  // compared.
  for (const QVariant& v : cells) out << (v.isNull() ? QStringLiteral("<null>") : v.toString());
  return out.join(QLatin1Char('|'));
}

// Uses EXPECT throughout, because a fatal ASSERT cannot be used in a function that returns a
// value.
QList<QList<QVariant>> plainRows(const RecordSql::Selection& selection) {
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  EXPECT_TRUE(q.prepare(selection.sql()));
  for (const QVariant& v : selection.binds) q.addBindValue(v);
  EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
  QList<QList<QVariant>> out;
  while (q.next()) {
    QList<QVariant> row;
    for (int c = 0; c < q.record().count(); ++c) row << q.value(c);
    out << row;
  }
  return out;
}

// Fetches until the model says there is no more, then reads each cell through index and data as a
// view would.
QStringList modelRows(RecordListModel& model) {
  while (model.canFetchMore()) model.fetchMore();
  QStringList out;
  for (int r = 0; r < model.rowCount(); ++r) {
    QList<QVariant> cells;
    for (int c = 0; c < model.columnCount(); ++c) cells << model.data(model.index(r, c));
    out << rowText(cells);
  }
  return out;
}

class RecordListModelOn : public ::testing::TestWithParam<StoreKind> {};
}  // namespace

TEST_P(RecordListModelOn, PagesGiveThePlainQuerysRowsInItsOrder) {
  TestStore store(GetParam());
  // Ages with runs of equal values longer than a page, and empty ages between them.
  const QList<QVariant> ages{30, 30,   30, 30, 30, 25, 25,         QVariant(), 40, 30, QVariant(), 25,
                             30, 19.5, 25, 25, 25, 25, QVariant(), 30,         40, 40, 30};
  // 23 records: names repeat every five and every third is a woman, so the filters pick rows
  // scattered over the table.
  for (int i = 0; i < ages.size(); ++i)
    insert(QStringLiteral("受试者%1").arg(i % 5), i % 3 ? QStringLiteral("男") : QStringLiteral("女"), ages[i]);

  // A filter with its sort column; an empty sort text means the stored order.
  struct Case {
    RecordQueryRecord query;
    const char* sort;
  };
  const QList<Case> cases{
      {{}, ""},
      {{}, "年龄"},
      {{QStringLiteral("性别"), QStringLiteral("="), QStringLiteral("男"), {}}, ""},
      {{QStringLiteral("性别"), QStringLiteral("="), QStringLiteral("男"), {}}, "年龄"},
      {{QStringLiteral("年龄"), QStringLiteral("between"), QStringLiteral("25"), QStringLiteral("30")}, ""},
      {{QStringLiteral("年龄"), QStringLiteral("between"), QStringLiteral("25"), QStringLiteral("30")}, "年龄"},
      {{QStringLiteral("姓名"), QStringLiteral("="), QStringLiteral("受试者2"), {}}, "姓名"},
      {{QStringLiteral("ID"), QStringLiteral(">"), QStringLiteral("15"), {}}, ""},  // exactly two pages
      {{QStringLiteral("ID"), QStringLiteral("<"), QStringLiteral("1"), {}}, ""},   // none
  };
  for (const Case& c : cases) {
    const QString sort = QString::fromUtf8(c.sort);
    SCOPED_TRACE(c.query.column.toStdString() + " " + c.query.value1.toStdString() + " by " + c.sort);
    RecordSql::Selection sel;
    QString error;
    ASSERT_TRUE(buildRecordQuery(c.query, &sel, &error)) << error.toStdString();
    QList<QList<QVariant>> expected = plainRows(sel);
    if (!sort.isEmpty()) {
      // The stored order (ID) within equal values of the sort column, empty values last.
      const int col =
          Db::columnNames(Db::open(DataFolder::recordsDb(), Db::Kind::Ours), QStringLiteral("user")).indexOf(sort);
      ASSERT_GE(col, 0);
      // The sort must be stable: the plain rows arrive in ID order, and equal values have to keep
      // it. For ages 30, 25, 30 with IDs 1, 2, 3 the result is 2, 1, 3.
      std::stable_sort(expected.begin(), expected.end(), [col](const QList<QVariant>& a, const QList<QVariant>& b) {
        // True only if a has a value and b has none, which puts empty values last; two empty ones
        // count as equal, as the sort requires of its comparison.
        if (a[col].isNull() || b[col].isNull()) return !a[col].isNull() && b[col].isNull();
        // A text can also be converted to double, so the type is checked as well. Texts are
        // compared by character code; the one case sorted by name selects a single name, so a
        // store's own text order plays no part.
        const bool numeric = a[col].canConvert<double>() && a[col].typeId() != QMetaType::QString;
        return numeric ? a[col].toDouble() < b[col].toDouble() : a[col].toString() < b[col].toString();
      });
    }
    QStringList want;
    for (const QList<QVariant>& row : expected) want << rowText(row);

    RecordListModel model(nullptr, kPage);
    ASSERT_TRUE(model.setSelection(sel, &error, sort)) << error.toStdString();
    // The first page only, until the view asks for more.
    EXPECT_EQ(model.rowCount(), std::min<int>(kPage, int(want.size())));
    // A full first page leaves open whether more rows follow, so with exactly kPage rows the model
    // would still offer a fetch. An empty result offers none.
    EXPECT_EQ(model.canFetchMore(), want.size() >= kPage);
    // The total is already right while only the first page is loaded.
    EXPECT_EQ(model.totalCount(), want.size());
    // Created before the remaining pages are fetched, so that it watches the row insertions; a
    // breach of the model rules ends the program at once.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(modelRows(model), want);
    EXPECT_FALSE(model.canFetchMore());
    EXPECT_TRUE(model.lastError().isEmpty());
    // The first column is the ID, so this ties record() to the same row as the cells.
    if (!want.isEmpty()) EXPECT_EQ(model.record(0).value(0).toLongLong(), expected[0][0].toLongLong());
  }
}

TEST_P(RecordListModelOn, ARecordSavedWhileTheListIsOpenComesAtItsEnd) {
  TestStore store(GetParam());
  for (int i = 0; i < 6; ++i) insert(QStringLiteral("受试者%1").arg(i), QStringLiteral("女"), 20 + i);
  RecordListModel model(nullptr, kPage);
  QString error;
  ASSERT_TRUE(model.setSelection(RecordSql::allRecords(), &error)) << error.toStdString();
  ASSERT_EQ(model.rowCount(), kPage);
  // Saved between the first page and the second. The new record has the highest ID, so in stored
  // order it belongs after the six others.
  insert(QStringLiteral("新来的"), QStringLiteral("男"), 33);
  const QStringList rows = modelRows(model);
  ASSERT_EQ(rows.size(), 7);  // no row twice, none left out
  EXPECT_TRUE(rows.last().contains(QStringLiteral("新来的"))) << rows.last().toStdString();
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("姓名"));

  // A sort column that the table does not have never reaches the SQL text.
  EXPECT_FALSE(model.setSelection(RecordSql::allRecords(), &error, QStringLiteral("\"ID\" DESC --")));
  EXPECT_TRUE(error.contains(QStringLiteral("没有字段"))) << error.toStdString();
  // A refused selection leaves the model empty; the seven rows of the earlier one do not stay on
  // show.
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 0);
  EXPECT_FALSE(model.canFetchMore());
}

INSTANTIATE_TEST_SUITE_P(BothStores, RecordListModelOn, ::testing::Values(StoreKind::Files, StoreKind::Server),
                         storeKindName);
