// Opening the SQLite database files: one shared connection per file for the whole run.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

class QSqlError;

namespace Db {

enum class Kind {
  Ours,    // testdb.db or db2.db: WAL journal, full sync
  Foreign  // a file the user chose for export or import: opened as it is
};

// The connection for this file, opened on first use. With mustExist, a missing file is an error and
// is not created. On failure the connection is invalid and *error (if given) holds a Chinese message.
QSqlDatabase open(const QString& path, Kind kind, QString* error = nullptr, bool mustExist = true);
// Why the engine could not use the file at path, in Chinese, the engine's own words on a second line:
// the cause its error and the file system name (a read-only folder, a full disk, a file in use, a
// damaged file) rather than one word for all. Unlike describe(), it names the file and its folder.
QString failureText(const QString& path, const QSqlError& error);
// Closes and forgets the connection of this file (before a file is replaced or removed).
void close(const QString& path);
void closeAll();

// True while the connection has a transaction open. After a failed statement the engine may have rolled
// the whole transaction back by itself (a full disk, an I/O error); a writer checks this before it goes on.
bool inTransaction(const QSqlDatabase& db);

// "name" with embedded quotes doubled: the only way a name enters SQL text.
QString quoteIdent(const QString& name);
// The table names of a database, without SQLite's own (those beginning with "sqlite_").
QStringList tableNames(const QSqlDatabase& db);
// Column names of a table in stored order; empty when the table does not exist.
QStringList columnNames(const QSqlDatabase& db, const QString& table);
// The table's name as the file spells it, matched as the engine matches names (the case of ASCII
// letters aside); "" when absent.
QString findTable(const QSqlDatabase& db, const QString& table);

// What went wrong, for a message: the reason in Chinese, then the engine's own text on a second line.
QString describe(const QSqlError& error);
// Only the engine's text, as a second line ("\n…"), for a message that has said the reason already;
// "" when the engine said nothing.
QString engineLine(const QSqlError& error);

}  // namespace Db
