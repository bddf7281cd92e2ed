// The rows of a record search as an item model, read from the store a page at a time as they are shown.
#pragma once

#include "core/records/RecordSql.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSqlRecord>
#include <QVariant>

// Each page continues from the last row read (its sort value and ID) with WHERE ... ORDER BY ... LIMIT,
// the values bound, so that the first screen costs one short query on a file or a server of a million
// records alike and a page costs the same at the end of the list as at its start. The rows are those
// of the selection's sql() (in ID order, or by the sort column and then ID) on either store.
class RecordListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kPage = 256;
  explicit RecordListModel(QObject* parent = nullptr, int pageSize = kPage);

  // Shows the selection's rows from the first page on. sortColumn (a column of `user`, checked against
  // the store's own list) orders the rows by it, empty values last, and then by ID; empty keeps ID
  // order. False, no rows and *error set (the store's message) when the first page cannot be read.
  bool setSelection(const RecordSql::Selection& selection, QString* error, const QString& sortColumn = {});
  // No rows and no columns.
  void clear();
  const RecordSql::Selection& selection() const { return selection_; }

  // The row read as the store gives it, with the column names (empty past the rows read).
  QSqlRecord record(int row) const;
  // How many records the selection finds in all (a count on the store, not the rows read so far);
  // -1 and *error set when the store cannot say.
  qint64 totalCount(QString* error = nullptr) const;
  // The store's message when reading a later page failed (the list then ends at the rows read).
  QString lastError() const { return lastError_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent = {}) const override;
  void fetchMore(const QModelIndex& parent = {}) override;

 private:
  // Reads the next page into pending_; false with *error when the store fails.
  bool readPage(QList<QList<QVariant>>* rows, QString* error);

  int pageSize_;
  RecordSql::Selection selection_;
  QString sortColumn_;  // quoted, or empty for ID order
  QSqlRecord columns_;  // the names and kinds of the columns, without values
  int idColumn_ = -1, sortIndex_ = -1;
  QList<QList<QVariant>> rows_;
  bool atEnd_ = true, fetching_ = false;
  QString lastError_;
};
