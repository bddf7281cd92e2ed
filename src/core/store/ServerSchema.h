// The tables on a PostgreSQL server: the same records, items, norms and scoring key as the files,
// with the answer sheet and the test in progress kept per workstation.
#pragma once

#include "core/store/Schema.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct DataSet;

namespace ServerSchema {

// 1: the first tables; 2: the position columns of the norm tables, the key and the local norm sets;
// 3: the operator accounts; 4: the audit trail; 5: the statistics' sums; 6: the records'
// corrections. A database of an earlier version is upgraded in place when the program starts on it.
inline constexpr int kVersion = 6;

enum class State { Empty, Ours, Foreign, Newer, Unreadable };

// What the connected database holds; for Foreign, *what names a table that is not ours.
State inspect(const QSqlDatabase& db, QString* what = nullptr, QString* error = nullptr);

// Makes the database ready: on an empty one creates every table and loads the data set, all in one
// transaction (two workstations starting at once: one sets up, the other finds it done); on ours
// upgrades it when an earlier version made it, then checks the tables; refuses, with a Chinese
// message, a database that holds anything else or that a later version made.
bool prepare(QSqlDatabase& db, const DataSet& set, const QString& datasetName, QString* error);
// The set-up of an empty database alone, inside the caller's transaction, so that it commits with
// what the caller writes after it (a migration's records) or not at all. *made tells whether the
// database was still empty: a workstation that set it up meanwhile leaves it as it found it.
bool setUp(QSqlDatabase& db, const DataSet& set, const QString& datasetName, bool* made, QString* error);

// The analysis texts (the file `data`) belong to the data set, but stay in each workstation's folder:
// the server keeps a digest of the set's texts (mmpi_meta) to check a folder's file against.
using Schema::analysisDigest;
using Schema::kAnalysisDigestKey;
// At start, after prepare: a server holding a licensed set needs that set's analysis texts in the data
// folder (the file at analysisPath), never the demonstration texts in their place. False with a
// Chinese message naming the server, the folder and the way out.
bool checkAnalysisTexts(const QSqlDatabase& db, const QString& analysisPath, QString* error);

// CREATE TABLE text of `user` on the server, columns and kinds as in the files.
QString userTableSql(const QString& tableName);

// Tries a connection apart from the shared ones (password for this try only, "" for the password
// file): true when the server answers and the database is empty or ours; *report says so, or why
// not, in Chinese.
bool probe(const QString& url, const QString& password, const QString& workstation, QString* report);

// The relations this program creates, in creation order.
QStringList ourRelations();

}  // namespace ServerSchema
