// Backing up and restoring the two database files of the data folder (testdb.db and db2.db).
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace BackupRestore {

// The files that are backed up and restored, by name inside the data folder.
QStringList fileNames();

// Writes a consistent copy of both databases, safe while the program has them open, into a new folder
// "MMPI备份-<yyyyMMdd-HHmmss>" inside `parent`; *folder names it. Nothing is left behind on failure.
bool backup(const QString& parent, QString* folder, QString* error,
            const QDateTime& now = QDateTime::currentDateTime());

// Checks the copies in `folder` as a restore would (both present, intact, with the tables and columns
// the program needs) and changes nothing.
bool check(const QString& folder, QString* error);

// Replaces both databases with the checked copies in `folder`. The connections to the old files are
// closed first; the replaced files stay beside the new ones as <name>.before-restore-<yyyyMMdd-HHmmss>
// and *kept lists their paths. On any failure nothing is replaced.
bool restore(const QString& folder, QStringList* kept, QString* error,
             const QDateTime& now = QDateTime::currentDateTime());

}  // namespace BackupRestore
