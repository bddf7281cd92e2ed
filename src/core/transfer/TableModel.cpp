// Table model: rowids in stored order held in memory, row values fetched a page at a time.
#include "core/transfer/TableModel.h"

#include "core/accounts/Operator.h"
#include "core/archive/Archive.h"
#include "core/base/PersonalFields.h"
#include "core/store/Database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace {
// SQLite's text affinity: a declared type naming CHAR, CLOB or TEXT.
bool textAffinity(const QString& kind) {
  return kind.contains(QLatin1String("CHAR")) || kind.contains(QLatin1String("CLOB")) ||
         kind.contains(QLatin1String("TEXT"));
}
}  // namespace

TableModel::TableModel(const Transfer::Side& side, bool editable, QObject* parent)
    : QAbstractTableModel(parent), side_(side), editable_(editable), records_(Transfer::isLiveRecords(side)) {}

bool TableModel::mayChange(int row) const {
  if (!records_) return true;
  return Accounts::allows(Accounts::current().role,
                          isNewRowLine(row) ? Accounts::Right::ImportRecords : Accounts::Right::CorrectRecords);
}

bool TableModel::reload(QString* error) {
  beginResetModel();
  pages_.clear();
  rowids_.clear();
  columns_ = Transfer::columnDefs(side_.db, side_.table);
  rowid_ = Transfer::rowidName(side_.db, side_.table);
  QString why;
  rowids_ = Transfer::rowids(side_, &why);
  const bool ok = !columns_.isEmpty() && why.isEmpty();
  if (!ok) {
    columns_.clear();
    rowids_.clear();
  }
  endResetModel();
  if (!ok && error) *error = why.isEmpty() ? QStringLiteral("无法读取数据表 %1。").arg(side_.table) : why;
  return ok;
}

QList<qint64> TableModel::rowidsAt(const QList<int>& rows) const {
  QList<qint64> out;
  for (int r : rows)
    if (r >= 0 && r < recordCount()) out << rowids_[r];
  return out;
}

int TableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return recordCount() + (editable_ && !columns_.isEmpty() ? 1 : 0);
}

int TableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

const QList<QVariant>* TableModel::row(int r) const {
  if (r < 0 || r >= recordCount()) return nullptr;
  const int page = r / kPage;
  auto it = pages_.find(page);
  if (it == pages_.end()) {
    if (pages_.size() > 64) pages_.clear();
    const int first = page * kPage;
    const int last = std::min(recordCount(), first + kPage) - 1;
    QHash<qint64, QList<QVariant>> byRowid;
    QSqlQuery q(side_.db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1, * FROM %2 WHERE %1 BETWEEN ? AND ?").arg(rowid_, Db::quoteIdent(side_.table)));
    q.addBindValue(rowids_[first]);
    q.addBindValue(rowids_[last]);
    if (q.exec()) {
      while (q.next()) {
        QList<QVariant> values;
        values.reserve(columns_.size());
        for (int c = 0; c < columns_.size(); ++c) values << q.value(c + 1);
        byRowid.insert(q.value(0).toLongLong(), values);
      }
    }
    QList<QList<QVariant>> rows;
    rows.reserve(last - first + 1);
    for (int i = first; i <= last; ++i) rows << byRowid.value(rowids_[i]);
    it = pages_.insert(page, rows);
  }
  const QList<QVariant>& values = (*it)[r - page * kPage];
  return &values;
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  const QList<QVariant>* values = row(index.row());
  if (!values || index.column() >= values->size()) return role == Qt::EditRole ? QVariant(QString()) : QVariant();
  const QVariant& v = values->at(index.column());
  // Edited as text; SQLite turns digits into numbers in a numeric column itself.
  return v.isNull() ? QVariant(QString()) : QVariant(v.toString());
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return section < columns_.size() ? columns_[section].name : QVariant();
  return isNewRowLine(section) ? QStringLiteral("*") : QString();
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const bool number = records_ && !isNewRowLine(index.row()) && index.column() < columns_.size() &&
                      columns_[index.column()].name == QLatin1String("ID");
  if (editable_ && !number && mayChange(index.row())) f |= Qt::ItemIsEditable;
  return f;
}

QVariant TableModel::storedValue(int column, const QVariant& typed) const {
  const QString text = typed.toString();
  if (text.isEmpty() && !textAffinity(columns_[column].kind)) return QVariant(QMetaType::fromType<QString>());
  return text;
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!editable_ || role != Qt::EditRole || !index.isValid() || index.column() >= columns_.size()) return false;
  const QString column = Db::quoteIdent(columns_[index.column()].name);
  if (const QString why = PersonalFields::textFault(columns_[index.column()].name, value.toString()); !why.isEmpty()) {
    emit writeFailed(isNewRowLine(index.row()), why, why);
    return false;
  }
  if (!mayChange(index.row())) {
    const QString why =
        Accounts::refusal(Accounts::current().role,
                          isNewRowLine(index.row()) ? Accounts::Right::ImportRecords : Accounts::Right::CorrectRecords);
    emit writeFailed(isNewRowLine(index.row()), why, why);
    return false;
  }
  const QVariant stored = storedValue(index.column(), value);
  if (records_ && !isNewRowLine(index.row())) {
    // A stored record: corrected with its trail row, under its number.
    const QList<QVariant>* values = row(index.row());
    const int number = int(std::find_if(columns_.cbegin(), columns_.cend(),
                                        [](const Transfer::ColumnDef& c) { return c.name == QLatin1String("ID"); }) -
                           columns_.cbegin());
    QString why;
    if (!values || number >= values->size() ||
        !Archive::correctField(values->at(number).toLongLong(), columns_[index.column()].name, stored, &why)) {
      if (why.isEmpty()) why = QStringLiteral("档案没有更正：这一行已读不到。");
      emit writeFailed(false, why, why);
      return false;
    }
    pages_.remove(index.row() / kPage);
    emit dataChanged(index, index);
    return true;
  }
  QSqlQuery q(side_.db);
  if (isNewRowLine(index.row())) {
    if (value.toString().isEmpty()) return false;
    // The server gives no last insert id: the insert returns the new row's key there.
    const bool server = Db::isServer(side_.db);
    q.prepare(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (?)%3")
            .arg(Db::quoteIdent(side_.table), column, server ? QStringLiteral(" RETURNING ") + rowid_ : QString()));
    q.addBindValue(stored);
    if (!q.exec() || (server && !q.next())) {
      emit writeFailed(true, Db::describe(q.lastError()), {});
      return false;
    }
    const qint64 key = server ? q.value(0).toLongLong() : q.lastInsertId().toLongLong();
    const int r = recordCount();
    // The new row comes before the new-row line, which stays empty at the end.
    beginInsertRows({}, r, r);
    rowids_.append(key);
    pages_.remove(r / kPage);
    endInsertRows();
    return true;
  }
  const qint64 id = rowids_[index.row()];
  q.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(Db::quoteIdent(side_.table), column, rowid_));
  q.addBindValue(stored);
  q.addBindValue(id);
  if (!q.exec()) {
    emit writeFailed(false, Db::describe(q.lastError()), {});
    return false;
  }
  pages_.remove(index.row() / kPage);
  emit dataChanged(index, index);
  return true;
}
