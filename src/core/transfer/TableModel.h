// An item model over one table of a database file, in stored row order, read page by page as shown.
#pragma once

#include "core/transfer/Transfer.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QVariant>

class TableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // An editable model writes every change straight to the table and shows a new-row line at the end:
  // a value typed there appends a row (the table numbers it itself). Over the stored records
  // themselves, a cell is changed only with the right to correct records, never the record's number,
  // and each change goes on the trail; a row is appended only with the right to import records.
  TableModel(const Transfer::Side& side, bool editable, QObject* parent = nullptr);

  // Reads the table again. False (and no rows) when it cannot be read.
  bool reload(QString* error = nullptr);
  // Rows of the table, without the new-row line.
  int recordCount() const { return int(rowids_.size()); }
  bool isNewRowLine(int row) const { return editable_ && row == recordCount(); }
  QList<qint64> rowidsAt(const QList<int>& rows) const;
  const Transfer::Side& side() const { return side_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

 signals:
  // A change typed into the grid that was refused; added is true for the new-row line. reason is
  // set when the model refused it itself (why, in Chinese), error holds the store's words otherwise.
  void writeFailed(bool added, const QString& error, const QString& reason);

 private:
  static constexpr int kPage = 256;
  const QList<QVariant>* row(int r) const;
  QVariant storedValue(int column, const QVariant& typed) const;
  // The right a change of this row needs over the stored records.
  bool mayChange(int row) const;

  Transfer::Side side_;
  bool editable_;
  bool records_ = false;  // the stored records themselves
  QString rowid_;
  QList<Transfer::ColumnDef> columns_;
  QList<qint64> rowids_;
  mutable QHash<int, QList<QList<QVariant>>> pages_;
};
