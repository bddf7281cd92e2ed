// Opening the stores: one shared connection per SQLite file, or per server, for the whole run.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <functional>

class QSqlError;
class QSqlQuery;
struct pg_conn;
struct sqlite3;

namespace Db {

enum class Kind {
  Ours,    // testdb.db or db2.db: WAL journal, full sync
  Foreign  // a file the user chose for export or import: opened as it is
};

// The connection for this file, opened on first use. With mustExist, a missing file is an error and
// is not created. A file is opened once in this process: a Foreign open of a file this process
// already holds (as its own, or under another spelling, a link or a hard link) is refused. A server URL
// (postgresql://...) in place of the path opens that server, and a connection to it that was lost is opened again. On
// failure the connection is invalid and *error (if given) holds a Chinese message.
QSqlDatabase open(const QString& path, Kind kind, QString* error = nullptr, bool mustExist = true);
// Why the engine could not use the file at path, in Chinese (the engine's own words go to the log):
// the cause its error and the file system name (a read-only folder, a full disk, a file in use, a
// damaged file) rather than one word for all. Unlike describe(), it names the file and its folder.
QString failureText(const QString& path, const QSqlError& error);

// True for a connection to a PostgreSQL server.
bool isServer(const QSqlDatabase& db);
// The engine's own connection under Qt's, for the readers that go past QVariant: the server's, or
// the file's; null for a connection of the other kind.
pg_conn* serverHandle(const QSqlDatabase& db);
sqlite3* fileHandle(const QSqlDatabase& db);
// For a server connection that was lost: opens it again in place (every copy of the handle sees the
// new session). True when the connection is usable.
bool revive(QSqlDatabase& db, QString* error = nullptr);
// Server only: a COPY ... FROM STDIN statement fed by the callback, which appends the next lines in
// the text copy format to the buffer and returns false when there are no more. False with the
// server's message (nothing of a failed copy stays).
bool copyIn(const QSqlDatabase& db, const QString& copy, const std::function<bool(QByteArray*)>& next, QString* error);
// "数据库服务器 user@host:port/db" or "数据库文件 testdb.db": how messages name the store.
QString storeName(const QSqlDatabase& db);
// The store's message for a failed statement, in Chinese when the server connection was lost.
QString failureText(const QSqlDatabase& db, const QString& storeMessage);
// The server's tables without an ID of their own (the norm tables, the scoring key, the local norm
// sets) number their rows in this column, in the order they were written: what the rowid is in a file.
// It stands last, after the columns the files have.
inline const QString kPositionColumn = QStringLiteral("mmpi_position");
// The expression that keys a table's rows in stored order: rowid in a file; on the server "ID" when
// the table has one, else its position column, else (a table this program did not make) the row's
// physical place, which the server keeps only until the row is next written.
QString rowKey(const QSqlDatabase& db, const QString& table);
// True when a and b are the same file (device and inode; links followed). False when either is missing.
bool sameFile(const QString& a, const QString& b);
// True while this process has a connection open for this file or server.
bool isOpen(const QString& path);
// How long a writer waits for another process's write on the same file to end before it gives up
// (SQLite's busy timeout), for the connections opened from now on: a minute in the program, whose
// writes are one record each; the tool, a batch, waits longer for another batch.
void setBusyWait(int milliseconds);

// Closes and forgets the connection of this file (before a file is replaced or removed).
void close(const QString& path);
void closeAll();

// Begins a transaction that will write. On a file it takes the write lock at once (BEGIN IMMEDIATE),
// so that a second writer waits for the first (the busy timeout) instead of failing at once when its
// read turns into a write, and what it reads stays as read until it ends; on a server a plain BEGIN
// (the rows it must hold are read FOR UPDATE). False with the engine's error in *error.
bool begin(const QSqlDatabase& db, QSqlError* error = nullptr);

// Runs work in a transaction of its own (begin) and commits it. On the server, a transaction whose
// session ended before its commit was sent (the server restarted, the connection broke) stored
// nothing, and is run once more from its beginning in a new session. False with the engine's error
// of the begin or the commit in *error (work reports its own failures).
bool transact(const QSqlDatabase& db, const std::function<bool()>& work, QSqlError* error = nullptr);

// True while the connection has a transaction open. After a failed statement the engine may have rolled
// the whole transaction back by itself (a full disk, an I/O error); a writer checks this before it goes on.
bool inTransaction(const QSqlDatabase& db);

// "name" with embedded quotes doubled: the only way a name enters SQL text.
QString quoteIdent(const QString& name);
// Prepares on q, with its values bound, the reading of `columns` of the table `beside` (called c,
// keyed by "ID") for the rows of `table` (called s) whose `key` (a quoted column or the engine's row
// number) is one of keys, in `order` when given. The names are the store's own.
void prepareBeside(QSqlQuery* q, const QString& columns, const QString& beside, const QString& table,
                   const QString& key, const QList<qint64>& keys, const QString& order = {});
// The table names of a database in creation order, without SQLite's own (those beginning with
// "sqlite_"); on a server the tables and views of the current schema.
QStringList tableNames(const QSqlDatabase& db);
// Column names of a table in stored order; empty when the table does not exist.
QStringList columnNames(const QSqlDatabase& db, const QString& table);
// The table's name as the file spells it, matched as the engine matches names (the case of ASCII
// letters aside); "" when absent.
QString findTable(const QSqlDatabase& db, const QString& table);

// What went wrong, for a message: the reason in Chinese. The engine's own words go to the log only.
QString describe(const QSqlError& error);

}  // namespace Db
