// Running the writers as separate processes, under strace's fault injection, and describing what a
// data folder holds.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

QString toolPath();
QString driverPath();
QString stracePath();

struct Proc {
  int code = -1;   // exit code; -1 when a signal ended the process
  int signal = 0;  // the signal that ended it
  QString err;     // what it wrote to standard error
};
// Runs argv to its end; standard output and error go to outFile (error also to outFile + ".err").
Proc run(const QStringList& argv, const QString& outFile);

void writeFile(const QString& path, const QByteArray& bytes);
// n answer-sheet lines for score --save, names beginning with `prefix`.
QByteArray answerSheets(const QString& prefix, int n);
// Copies a data folder (only `names` when given), byte for byte.
bool copyFolder(const QString& from, const QString& to, const QStringList& names = {});

// The number of rows `sql` reads and a digest of their values (the columns named in `skipped` left
// out); "unreadable" when it fails.
QString tableHash(QSqlDatabase& db, const QString& sql, const QStringList& skipped = {});

// What the folder holds, file by file: the records, items, norms, data-set mark of testdb.db, the key
// of db2.db, the analysis file, and whether the two stamps agree. Two folders with the same data set
// and records give the same text.
QString describe(const QString& folder);

struct CrashReport {
  int points = 0;        // kills tried
  QStringList failures;  // each a crash point whose folder was neither old nor new
};
// For each file operation a clean run of command(dir) makes, kills a copy of `base` at every call k of
// it, checks the folder right after the kill (old, new, or a switch the next start completes), then
// starts the tool once (the recovery) and requires the old or the new state. The state of a folder is
// what `state` says of it (describe unless given). The figures per file operation go to standard
// output.
CrashReport crashEveryPoint(const QString& root, const QString& base,
                            const std::function<QStringList(const QString& dir)>& command,
                            const std::function<QString(const QString& dir)>& state = describe);
