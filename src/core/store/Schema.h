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

// The answers of stored records, beside `user`: one row per record that has them, keyed by the
// record's ID, 399 characters ('1' 是, '2' 否, '0' no answer).
inline const QString kAnswersTable = QStringLiteral("user_answers");
inline constexpr int kAnswerCount = 399;
QString answersTableSql(const QString& tableName = kAnswersTable);

// The subjects' agreements to the consent notice, beside `user`: one row per record that has one,
// keyed by the record's ID (core/records/StoredConsent reads and writes them).
inline const QString kConsentTable = QStringLiteral("mmpi_consent");
// Its columns after "ID", in stored order.
QStringList consentColumns();
QString consentTableSql(const QString& tableName = kConsentTable);
// The corrections of stored records' personal data, beside `user`: one row per correction (when, who
// as the trail names the operator, the reason, the changes as a JSON array of {field, from, to}),
// keyed by the record's ID (core/records/StoredCorrections reads and writes them). The values live
// here, with the record, and go with it: the trail cannot forget them.
inline const QString kCorrectionsTable = QStringLiteral("mmpi_correction");
// Its columns after "ID", in stored order.
QStringList correctionColumns();
// CREATE TABLE IF NOT EXISTS and its index, in that order.
QStringList correctionsTableSql(const QString& tableName = kCorrectionsTable);

// The local norm sets kept beside the records: one row per set (stored order: oldest first) and its
// 14 rows by factor. CREATE TABLE IF NOT EXISTS statements, for a file or (with the position column
// that keeps the sets' order) for the server.
inline const QString kLocalNormSets = QStringLiteral("mmpi_local_norm_set");
inline const QString kLocalNormRows = QStringLiteral("mmpi_local_norm_row");
QStringList localNormTablesSql(bool server);

// The operator accounts, beside the records (plain SQL that SQLite and PostgreSQL both take): name, role
// ("管理员", "咨询师", "录入员"), the Argon2id hash of the password, disabled (0 or 1), the wrong
// passwords in a row and when the last one was given (ISO UTC), when the account was made.
inline const QString kAccountsTable = QStringLiteral("mmpi_accounts");
QString accountsTableSql();
// Every column of the accounts table, in its order, as a select or insert list.
QString accountsColumns();
// Wrong tries under names that are no account's, counted as an account's are: a keyed digest of the
// name typed (never the text itself), the tries in a row and when the last was made (ISO UTC).
inline const QString kLoginMissesTable = QStringLiteral("mmpi_login_misses");
QString loginMissesTableSql();

// The paper sheets entered twice, kept beside the records: one row per sheet and its settled
// differences. CREATE TABLE IF NOT EXISTS statements; a sheet is numbered by its rowid in a file, by
// an identity column on the server.
inline const QString kPaperSheets = QStringLiteral("mmpi_paper");
inline const QString kPaperDifferences = QStringLiteral("mmpi_paper_difference");
QStringList paperTablesSql(bool server);

// The group sittings' places (a subject's data until it is saved as a record) and their answers,
// made by the sitting's store beside the records.
inline const QString kSittingPlaces = QStringLiteral("mmpi_sitting_places");
inline const QString kSittingAnswers = QStringLiteral("mmpi_sitting_answers");

// The audit trail beside the records: one row for each thing done (when, who, workstation, what, which
// records), never changed: triggers refuse UPDATE and DELETE. core/audit writes and reads it.
inline const QString kAuditTable = QStringLiteral("mmpi_audit");
// CREATE statements of the table and its triggers; each may run again on a file that has them.
QStringList auditTableSql();

// True for a table the program keeps beside the records for its own use (the items, norms and key,
// the records' answers, the K-correction and every table named mmpi_…): never a transfer's side.
bool isProgramTable(const QString& name);

// Creates the tables of a new records database (Achievement, Tfen, chTfen, user, the answers of the
// records, the K-correction, the accounts, the audit trail, our meta table).
bool createRecordsTables(QSqlDatabase& db, QString* error);
// Adds the tables a records database made by an earlier version lacks (the answers of the records,
// the K-correction, the accounts, the audit trail), in one transaction; an existing table is left as it is.
bool upgradeRecordsDb(QSqlDatabase& db, QString* error);

// Creates tab1 in a new scoring-key database.
bool createKeyTables(QSqlDatabase& db, QString* error);

// Checks that every table and column the program addresses is present; on failure *error names the
// file, the table and the column in Chinese.
bool checkRecordsDb(const QSqlDatabase& db, const QString& fileName, QString* error);
bool checkKeyDb(const QSqlDatabase& db, const QString& fileName, QString* error);

// Our own key/value table, in testdb.db (schema version, which data set is loaded, ...) and in db2.db.
// Both files carry the same data-set stamp, written whenever a data set is made or loaded: files of two
// different sets side by side are found by comparing them.
inline const QString kStampKey = QStringLiteral("dataset_stamp");
QString meta(const QSqlDatabase& db, const QString& key);
// False with the reason in *error when the table is missing or refuses the row.
bool setMeta(QSqlDatabase& db, const QString& key, const QString& value, QString* error = nullptr);
QString newStamp();
// The analysis texts (the file `data`) belong to the data set too: the records store keeps a digest of
// the set's texts to check the folder's file against at each start.
inline const QString kAnalysisDigestKey = QStringLiteral("analysis_digest");
QString analysisDigest(const QByteArray& analysisFile);

// PRAGMA quick_check, then the tables and columns (checkRecordsDb or checkKeyDb); *error names the
// file as damaged and says how to get it back. It reads every page: its cost grows with the archive.
bool checkIntact(const QSqlDatabase& db, const QString& fileName, bool records, QString* error);
// What every start checks, at a cost that does not grow with the archive: the header as the engine
// read it, the file's length against the page size and count, then the tables and columns. *error as
// above.
bool checkCheap(const QSqlDatabase& db, const QString& fileName, bool records, QString* error);
// "数据库文件 testdb.db 已损坏（what）。" followed by the way to get it back.
QString damagedText(const QString& fileName, const QString& what);

}  // namespace Schema
