// Backing up and restoring the server store with the engine's own tools (pg_dump, pg_restore).
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace ServerBackup {

// The archive's name inside a backup folder.
QString archiveName();

// Writes a pg_dump archive of the server's database into a new folder "MMPI备份-<stamp>" inside
// parent; *folder names it. The archive is checked before it is reported written; nothing is left
// behind on failure.
bool backup(const QString& parent, QString* folder, QString* error, const QDateTime& now);

// Checks the archive in folder with pg_restore --list: readable and holding the records table.
bool check(const QString& folder, QString* error);

// Replaces the server's data with the checked archive in one transaction. The data replaced is first
// dumped to <data folder>/before-restore-<stamp>.dump (*kept names it); on any failure nothing is
// replaced. An archive without operator accounts gets the live ones and the login choice in the same
// transaction (*accountsKept then).
bool restore(const QString& folder, QStringList* kept, QString* error, const QDateTime& now,
             bool* accountsKept = nullptr);

}  // namespace ServerBackup
