// Record list model: pages read by keyset (the last row's sort value and ID), never by offset.
#include "core/records/RecordListModel.h"

#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include <QScopedValueRollback>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

namespace {
// Shows a selection of records as a table that grows while the view scrolls. setSelection()
// empties the model and reads the first page, then the view's canFetchMore() and fetchMore() pull
// further ones, all through readPage(). Where a page starts is taken from the last entry of rows_,
// so rows must be appended in the order read and never rearranged. atEnd_ stops the fetching, at
// the last record or after a failed read.
const QString kId = QStringLiteral("\"ID\"");
}  // namespace

// A page holds at least one row; with a size of 0 the short-page test in readPage() could never
// find the end.
RecordListModel::RecordListModel(QObject* parent, int pageSize)
    : QAbstractTableModel(parent), pageSize_(std::max(1, pageSize)) {}

// Dropping columns_ makes the next readPage() take the column names afresh, and atEnd_ = true
// keeps a view from fetching into the empty model.
void RecordListModel::clear() {
  beginResetModel();
  selection_ = {};
  sortColumn_.clear();
  columns_ = QSqlRecord();
  idColumn_ = sortIndex_ = -1;
  rows_.clear();
  atEnd_ = true;
  lastError_.clear();
  endResetModel();
}

// Clears first, so each failure leaves an empty model. A column name cannot be bound as a value,
// so the SQL takes the store's own spelling of the matching column, quoted, not the caller's text.
bool RecordListModel::setSelection(const RecordSql::Selection& selection, QString* error, const QString& sortColumn) {
  clear();
  QString why;
  QString sort;
  if (!sortColumn.isEmpty()) {
    QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &why);
    if (!db.isValid()) {
      if (error) *error = why;
      return false;
    }
    for (const QString& name : Db::columnNames(db, QStringLiteral("user")))
      if (name.compare(sortColumn, Qt::CaseInsensitive) == 0) sort = Db::quoteIdent(name);
    if (sort.isEmpty()) {
      if (error) *error = QStringLiteral("记录表中没有字段“%1”，不能按它排序。").arg(sortColumn);
      return false;
    }
  }
  // The read happens inside the reset, so that views meet the new columns and rows together.
  beginResetModel();
  selection_ = selection;
  sortColumn_ = sort;
  // Must come before the read: readPage() may set this flag but does not lower it.
  atEnd_ = false;
  QList<QList<QVariant>> first;
  const bool ok = readPage(&first, &why);
  if (ok) {
    rows_ = std::move(first);
  } else {
    // The query may have filled in the columns before the read failed, so they are dropped again
    // too.
    selection_ = {};
    sortColumn_.clear();
    columns_ = QSqlRecord();
    atEnd_ = true;
  }
  endResetModel();
  if (!ok && error) *error = why;
  return ok;
}

// Conditions and binds are built side by side: the selection's, then the position after the last
// row, then the limit. Placeholders are filled by position, so the two orders must stay equal.
bool RecordListModel::readPage(QList<QList<QVariant>>* rows, QString* error) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, error);
  if (!db.isValid()) return false;
  QStringList conditions;
  QVariantList binds;
  if (!selection_.where.isEmpty()) {
    // The brackets keep an OR inside the selection from swallowing the conditions joined with AND.
    conditions << QLatin1Char('(') + selection_.where + QLatin1Char(')');
    binds << selection_.binds;
  }
  if (!rows_.isEmpty()) {
    const QList<QVariant>& last = rows_.constLast();
    const QVariant id = last.value(idColumn_);
    if (sortColumn_.isEmpty()) {
      conditions << kId + QStringLiteral(" > ?");
      binds << id;
    } else if (last.value(sortIndex_).isNull()) {
      // Empty sort values come last, in ID order.
      conditions << QStringLiteral("(%1 IS NULL AND %2 > ?)").arg(sortColumn_, kId);
      binds << id;
    } else {
      const QVariant value = last.value(sortIndex_);
      // After a row with age 30 and ID 12 come higher ages, age 30 with an ID above 12, and the
      // empty ages. The value is bound twice for its two placeholders.
      conditions << QStringLiteral("(%1 > ? OR (%1 = ? AND %2 > ?) OR %1 IS NULL)").arg(sortColumn_, kId);
      binds << value << value << id;
    }
  }
  // IS NULL sorts as 0 before 1, which puts empty values last. The conditions above rely on
  // exactly this order; changing one alone would skip or repeat rows.
  const QString order = sortColumn_.isEmpty() ? kId : QStringLiteral("%1 IS NULL, %1, %2").arg(sortColumn_, kId);
  QString sql = QStringLiteral("SELECT * FROM \"user\"");
  if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
  sql += QStringLiteral(" ORDER BY %1 LIMIT ?").arg(order);
  binds << pageSize_;

  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.prepare(sql)) {
    if (error) *error = Db::failureText(db, Db::describe(q.lastError()));
    return false;
  }
  for (const QVariant& v : binds) q.addBindValue(v);
  if (!q.exec()) {
    if (error) *error = Db::failureText(db, Db::describe(q.lastError()));
    return false;
  }
  // Done on the first page only. The sort column is held quoted, so one character is cut from
  // either end to look it up.
  if (columns_.isEmpty()) {
    columns_ = q.record();
    columns_.clearValues();
    idColumn_ = columns_.indexOf(QStringLiteral("ID"));
    if (!sortColumn_.isEmpty()) sortIndex_ = columns_.indexOf(sortColumn_.mid(1, sortColumn_.size() - 2));
  }
  const int n = columns_.count();
  while (q.next()) {
    QList<QVariant> row;
    row.reserve(n);
    for (int c = 0; c < n; ++c) row << q.value(c);
    rows->append(std::move(row));
  }
  if (q.lastError().isValid()) {
    if (error) *error = Db::failureText(db, Db::describe(q.lastError()));
    // A page cut short by an error is dropped whole.
    rows->clear();
    return false;
  }
  // With 512 records and pages of 256 the second page is full, so a third, empty read finds the
  // end.
  if (rows->size() < pageSize_) atEnd_ = true;
  return true;
}

// Past the rows read, the result still has the column names, with null values.
QSqlRecord RecordListModel::record(int row) const {
  QSqlRecord out = columns_;
  if (row < 0 || row >= rows_.size()) return out;
  const QList<QVariant>& values = rows_[row];
  for (int c = 0; c < out.count(); ++c) out.setValue(c, values.value(c));
  return out;
}

// Counts with the selection alone, so neither the sort nor the rows already read matter.
qint64 RecordListModel::totalCount(QString* error) const {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, error);
  if (!db.isValid()) return -1;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  QString sql = QStringLiteral("SELECT count(*) FROM \"user\"");
  if (!selection_.where.isEmpty()) sql += QStringLiteral(" WHERE ") + selection_.where;
  if (!q.prepare(sql)) {
    if (error) *error = Db::failureText(db, Db::describe(q.lastError()));
    return -1;
  }
  for (const QVariant& v : selection_.binds) q.addBindValue(v);
  if (!q.exec() || !q.next()) {
    if (error) *error = Db::failureText(db, Db::describe(q.lastError()));
    return -1;
  }
  return q.value(0).toLongLong();
}

int RecordListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int RecordListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_.count(); }

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  return rows_[index.row()].value(index.column());
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_.count())
    return columns_.fieldName(section);
  return QAbstractTableModel::headerData(section, orientation, role);
}

bool RecordListModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !atEnd_; }

void RecordListModel::fetchMore(const QModelIndex& parent) {
  // A view (or a tester) that asks again from a slot of the rows being added waits for this page.
  if (parent.isValid() || atEnd_ || fetching_) return;
  const QScopedValueRollback<bool> busy(fetching_, true);
  QList<QList<QVariant>> page;
  QString why;
  if (!readPage(&page, &why)) {
    // The list ends at the rows read; the view does not ask again and again.
    atEnd_ = true;
    lastError_ = why;
    return;
  }
  if (page.isEmpty()) return;
  // The last index is inclusive: 256 rows plus a page of 256 announces 256 to 511. The page is
  // read before this call, so a failed read never leaves an insertion open.
  beginInsertRows({}, int(rows_.size()), int(rows_.size() + page.size() - 1));
  rows_.append(std::move(page));
  endInsertRows();
}
