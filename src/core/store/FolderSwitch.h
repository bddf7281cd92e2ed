// Replacing several files of the data folder as one step (a data-set import, a restore).
//
// The new files are made whole beside the live ones first, under names of their own. Then a switch
// journal naming every staged file is written (synced, renamed into place); after it, each staged file
// is renamed over its live file, and the journal is removed. A start after a crash at any instant
// finishes the switch from the journal or undoes it, so the folder holds the old set or the new set.
#pragma once

#include <QList>
#include <QString>

namespace FolderSwitch {

// One file of the switch, by name inside the data folder.
struct Entry {
  QString live;    // e.g. "db2.db"
  QString staged;  // the whole new file, e.g. "db2.db.import"
  QString kept;    // where the replaced file stays (a hard link, or a copy); empty: it is not kept
};

struct Plan {
  // "import": the records database is changed in place by a transaction that writes `stamp` into it;
  // the switch goes on only when that transaction committed. "restore": the switch goes on as soon as
  // the journal is on disk. "create": the demonstration set made into an empty folder, the same way.
  QString kind;
  QString stamp;
  QList<Entry> entries;
};

// Writes the journal durably; from here on a crash finishes the switch (restore) or decides by the
// records database's stamp (import).
bool begin(const Plan& plan, QString* error);
// Puts every staged file in place, keeping the replaced ones, and removes the journal.
bool finish(const Plan& plan, QString* error);
// Removes the staged files and the journal (an import whose transaction did not commit).
void undo(const Plan& plan);

enum class Outcome { Nothing, Finished, Undone, Failed };
// Run first at every start, before a database is opened. A plain Chinese account of what was found
// and done goes into *message (empty for Nothing). Left-over staged files of a switch that never
// reached its journal are removed, and left-over work folders.
Outcome recover(QString* message);

// The staged names a switch uses, known to recover() for the clean-up.
QString stagedName(const QString& live, const QString& kind);
// The template of a private work folder in the data folder (for QTemporaryDir) for copies that are
// never switched in, such as the unprotected copies of a protected backup; recover() removes the ones
// a killed program left behind.
QString workFolderTemplate(const QString& kind);

// Durability helpers shared with the writers of the data folder.
bool syncFile(const QString& path);
bool syncDir(const QString& dir);
// Writes bytes to path through a synced temporary file renamed into place.
bool writeWhole(const QString& path, const QByteArray& bytes);
// Copies a file whole (0600) and syncs the copy; false with the reason (a full disk said as such).
bool copySynced(const QString& from, const QString& to, QString* error = nullptr);

}  // namespace FolderSwitch
