// Reading many stored records fast: the chosen columns of a selection of `user`, row by row in
// stored order (by serial number), handed to a callback as plain values, without a QVariant per
// value, through the engine's own interface on either store; on the files in several parts at once
// when asked. The statistics table and the group work read through it.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>
#include <string_view>

struct sqlite3_stmt;

namespace Rows {

// One row as the callback sees it, valid during the call only; columns in the order asked for.
class Row {
 public:
  int size() const { return columns_; }
  bool isNull(int column) const;
  // The value as a number, as Qt reads a stored value as one (QVariant::toDouble): nothing for a
  // null or a text that is no number.
  std::optional<double> number(int column) const;
  // The value as text, as Qt shows a stored value (QVariant::toString); "" for a null.
  QString text(int column) const;

  // A row of the server's text values (data null for a null); for the reader.
  struct Cell {
    const char* data = nullptr;
    int size = 0;
  };
  static Row ofStatement(sqlite3_stmt* statement, int columns);
  static Row ofCells(const Cell* cells, int columns);

 private:
  sqlite3_stmt* statement_ = nullptr;
  const Cell* cells_ = nullptr;
  int columns_ = 0;
};

// Which records: a SELECT over `user` (any columns, any order; values bound in order to its "?"
// marks), or every record when select is empty.
struct Selection {
  QString select;
  QVariantList binds;
};

struct Options {
  // On the server, how many connections read parts of the rows at once (each a range of serial
  // numbers, all in one snapshot); 0 lets the reader choose by the number of records.
  int parts = 0;
  // Columns of a table that keeps at most one row per record under its serial number "ID" (the kept
  // answers), handed after the columns of `user`: null where it has no row for the record. The
  // table's name as the store spells it (Db::findTable); the columns are checked against its list.
  QString joinedTable;
  QStringList joinedColumns;
};

// Reads the columns (names of `user`, checked against the table's own list) of every selected record
// in serial-number order and hands each row to each, which must not use the store meanwhile (on the
// server the connection is busy with the rows). False with a Chinese message naming the store when
// the records cannot be read; rows handed over before a failure are not taken back.
bool read(const QSqlDatabase& db, const QStringList& columns, const Selection& selection,
          const std::function<void(const Row&)>& each, QString* error, Options options = {});

// As read(), with the work on the rows spread over threads. On the files the records are read in
// at most `parts` ranges of serial numbers at once (fewer for a small archive), each on a thread and
// a connection of its own, all in one snapshot of the file; each(part, row) is called on that part's
// thread, the rows of a part in serial-number order and every serial number of part p below those
// of part p + 1, so that the parts put together in order are what read() hands over. On the server
// the parts are the reader's own ranges (see Options::parts; at most `parts` of them), each handed
// over on the thread of its connection. Inside the caller's transaction on either store, and when
// the file is written to while its parts begin, the rows come as read() hands them, all as part 0.
bool readParts(const QSqlDatabase& db, const QStringList& columns, const Selection& selection, int parts,
               const std::function<void(int part, const Row&)>& each, QString* error, Options options = {});

}  // namespace Rows
