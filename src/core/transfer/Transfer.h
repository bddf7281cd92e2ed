// Moving records between the records database and another database file or a table of a server:
// structures, copies, deletes. Either side may be a SQLite file or a PostgreSQL server.
#pragma once

#include "core/transfer/TransferState.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace Transfer {

// One column as the file defines it. The kind is the declared type without its size, in capitals
// ("VARCHAR(50)" and "varchar(10)" are both "VARCHAR"); sizes are not part of it.
struct ColumnDef {
  QString name;
  QString declared;
  QString kind;
};
QString columnKind(const QString& declared);
// The tables of the other file a transfer may use, in the file's order: every table but the engine's
// own and those whose name begins with "MSys" (letter case counts: "msys…" is listed). Of the store
// in use (a table of the program's own server), only the records and the tables the user made.
QStringList listedTables(const QSqlDatabase& db);
// The columns of a table in stored order; empty when the table cannot be read.
QList<ColumnDef> columnDefs(const QSqlDatabase& db, const QString& table);

// Creates an empty table with the columns of `user`: names, kinds, sizes and the automatically numbered
// ID; text columns accept "". The name is quoted, never spliced in.
bool CopyStructure(QSqlDatabase& db, const QString& tableName, QString* error);

enum class Structure { Matches, Differs, Unreadable };
// Whether every column of the pattern table has, in the chosen table, a column of the same name (with
// letter case) and the same kind. Further columns and another column order are fine. The chosen table
// must be one of the file's own tables, spelled as the file spells it.
Structure StructureMatches(const QSqlDatabase& patternDb, const QString& patternTable, const QSqlDatabase& db,
                           const QString& table);

// One side of a transfer: a table of an open file or of a server.
struct Side {
  QString path;   // the records database's path or the path the file dialog returned, or a server URL
  QString table;  // as the file spells it
  QSqlDatabase db;
};
QString sideLabel(const Side& side);  // path|table; a server as "数据库服务器 user@host:port/db|table"
// True when the side is the stored records themselves: `user` of the store in use. Its rows are
// added, deleted and corrected only with the operator's rights, and every change is on the trail.
bool isLiveRecords(const Side& side);
// The record numbers (ID) of these rows of the records.
QList<qint64> recordIds(const Side& side, const QList<qint64>& rowids, QString* error);

// The two sides of the transfer window, from TransferState. Export to a new file creates the file and
// its one table "User" first. False with a Chinese message when a file or table cannot be opened.
bool OpenForExport(const TransferStateRecord& state, Side* source, Side* target, QString* error);
bool OpenForImport(const TransferStateRecord& state, Side* source, Side* target, QString* error);

// What a copy or a delete did. On failure, the rows done before the failing one are committed, the
// failing row is rolled back whole and the rest are left alone.
struct Outcome {
  bool ok = true;
  int done = 0;
  QString error;   // the store's own words, for the record; windows show their fixed message
  QString reason;  // when a row was refused before it reached the store: why, in Chinese, to be shown
};
// Copies the source rows with these rowids, in this order, into the target: every source column but
// the one named exactly "ID", into the target column of the same name; the target numbers ID itself.
Outcome CopyRows(const Side& source, const Side& target, const QList<qint64>& rowids);
// Copies every source row in stored order.
Outcome CopyAllRows(const Side& source, const Side& target);
// Deletes the target rows with these rowids, in this order.
Outcome DeleteRows(const Side& target, const QList<qint64>& rowids);
Outcome DeleteAllRows(const Side& target);

// How a table's rows are addressed in SQL text: in a file one of the engine's names for the row number
// (rowid, _rowid_, oid) that no column has taken, else the table's lone INTEGER PRIMARY KEY column,
// quoted; on a server the table's one-column integer primary key (or our position column). "" when
// none names each row unambiguously; such a table is refused.
QString rowidName(const QSqlDatabase& db, const QString& table);
// Why such a table is refused, in Chinese.
QString unaddressable(const QString& table);
// Rowids of a table in stored order; empty with *error set when the rows cannot be addressed.
QList<qint64> rowids(const Side& side, QString* error = nullptr);
int rowCount(const Side& side);

// Why the file the user chose cannot be the other side of a transfer, in Chinese; "" when it can.
// The program's own files (the records database, the scoring key and the journals beside them) are
// refused by what they are, whatever path reaches them: a link, a hard link, another spelling. The
// server in use is no file: a table of it is reached through the program's one connection.
QString ownFileRefusal(const QString& path);

// Opens the other file (or server) of a transfer; a connection this opens is the transfer's own,
// closed by releaseFile. An existing connection is shared and left open.
QSqlDatabase openOther(const QString& path, QString* error, bool mustExist = true);
// Closes the other file's connection if a transfer opened it; any other connection stays as it is.
void releaseFile(const QString& path);

}  // namespace Transfer
