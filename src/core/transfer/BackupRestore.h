// Backing up and restoring the data set of the data folder: testdb.db, db2.db and the analysis file data;
// when the store is a server, its database with the engine's own tools (ServerBackup).
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace BackupRestore {

// The files that are backed up and restored, by name inside the data folder.
QStringList fileNames();

// Writes a consistent copy of both databases and the analysis file, safe while the program has them open, into a new
// folder "MMPI备份-<yyyyMMdd-HHmmss>" inside `parent`; *folder names it. The folder is made under a hidden
// name and renamed into place whole: after a failure or a crash at any point `parent` holds the whole
// backup or none.
// With a passphrase the folder holds only the sealed file (SealedBackup): the copies are made in the
// data folder and sealed from there, so nothing unprotected is ever written to `parent`.
bool backup(const QString& parent, QString* folder, QString* error, const QDateTime& now = QDateTime::currentDateTime(),
            const QString& passphrase = {});

// True when the backup in `folder` is protected by a passphrase.
bool isProtected(const QString& folder);

// Checks the copies in `folder` as a restore would (both present, intact, with the tables and columns
// the program needs) and changes nothing. A protected backup is opened with the passphrase into a
// temporary folder inside the data folder, every part of it checked, and checked there.
bool check(const QString& folder, QString* error, const QString& passphrase = {});

// Replaces the files with the checked copies in `folder` as one step (a backup without the analysis
// file leaves the folder's own). The connections to the old files are closed first; the replaced
// files stay beside the new ones as <name>.before-restore-<yyyyMMdd-HHmmss> and *kept lists the
// databases among them. On a failure before the switch began nothing is replaced (*started false);
// once it began, a crash or failure is finished by the next start.
// The audit trail goes on: the rows of the live trail that the backup lacks are added to the restored
// records first; where the live trail cannot be read, *trailNote says so (the file is kept beside).
// The operator accounts go on too: when the backup has none (taken before they were set up) and the
// live store has some, the live accounts and the login choice are put into the restored records first,
// as one step with the switch, and *accountsKept is set; a backup with accounts brings its own back.
// A protected backup is opened and checked whole first (a wrong passphrase or a changed byte replaces
// nothing).
bool restore(const QString& folder, QStringList* kept, QString* error,
             const QDateTime& now = QDateTime::currentDateTime(), bool* started = nullptr, QString* trailNote = nullptr,
             const QString& passphrase = {}, bool* accountsKept = nullptr);

// The sentence the restore's message adds when *accountsKept was set.
QString accountsKeptText();
// The trail's words for a restore refused before anything was replaced (a wrong passphrase, a
// damaged backup): the folder and the reason.
QString refusedText(const QString& folder, const QString& why);

}  // namespace BackupRestore
