// The tables of testdb.db and db2.db: their columns, kinds and sizes, creation and checking.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace Schema {

inline constexpr int kVersion = 1;

// One column of the records table `user`.
struct Column {
  QString name;
  QString kind;  // the declared kind as it stands in the file, e.g. "VARCHAR(50)", "SMALLINT"
  int size = 0;  // the longest text a text column takes; 0 for other kinds
};

// The 24 columns of `user` in their binding order (ID, the nine personal-data columns, 14 raw scores).
const QList<Column>& userColumns();
QStringList userColumnNames();
// CREATE TABLE text for a table with the columns of `user`; the name is quoted here.
QString userTableSql(const QString& tableName);

// Creates the tables of a new records database (Achievement, Tfen, chTfen, user, our meta table).
bool createRecordsTables(QSqlDatabase& db, QString* error);
// Creates tab1 in a new scoring-key database.
bool createKeyTables(QSqlDatabase& db, QString* error);

// Checks that every table and column the program addresses is present; on failure *error names the
// file, the table and the column in Chinese.
bool checkRecordsDb(const QSqlDatabase& db, const QString& fileName, QString* error);
bool checkKeyDb(const QSqlDatabase& db, const QString& fileName, QString* error);

// Our own key/value table in testdb.db (schema version, which data set is loaded, ...).
QString meta(const QSqlDatabase& db, const QString& key);
bool setMeta(QSqlDatabase& db, const QString& key, const QString& value);

}  // namespace Schema
