// "The program folder": where testdb.db, db2.db and the analysis file live (the user's working files),
// and the data, help pages and media shipped with the program, which are read where they are
// installed and never copied.
#pragma once

#include <QString>

struct DataSet;

namespace DataFolder {

// The folder in use. Chosen once: a folder set by setPath, else $MMPI_DATA_DIR, else the executable's
// folder when it holds testdb.db and is writable (portable use), else the per-user data folder.
QString path();
// Uses this folder from now on (tests, the tool's --data-dir). Closes the old one cleanly.
void setPath(const QString& dir);
// Closes every connection and clears this process's open marker: the next start need not read
// every page. The program and the tool call it as they end.
void closeCleanly();

// Makes the folder usable. First it finishes or undoes a switch of files (import, restore) that a
// crash interrupted; *notice then says in Chinese what was found and which data set is in use. An
// empty folder gets the demonstration set; a folder holding only one of testdb.db and db2.db is
// refused, never completed from the demonstration set. Both databases are checked (quick check,
// tables and columns, the same data-set stamp). Copies of the shipped help pages and media that an
// earlier version put into the folder are removed while they are unchanged. False with a Chinese
// message that names the file and the way out. The databases' pages are all read (quick check) only
// when the last process on the folder ended without closing it; otherwise the check is of the
// header, the length and the tables, and the program reads the pages in the background.
bool ensure(QString* error, QString* notice = nullptr);
// True when the last ensure() read every page of the databases.
bool fullyChecked();
// Only the first step of ensure (for a restore, which must work on a folder ensure refuses).
bool recoverSwitch(QString* error, QString* notice = nullptr);

// True when dir is a data folder already: it exists and holds a records database (or, while the store
// is a server, the analysis texts). False with a Chinese message that names the folder otherwise.
bool isDataFolder(const QString& dir, QString* error);
// Sets up dir as a new data folder from the shipped data set and uses it from now on. Refuses a
// folder that is a data folder already or holds anything else. The folder is made complete beside
// dir and then renamed to it, so it never appears half made. False with a Chinese message.
bool create(const QString& dir, QString* error);

QString file(const QString& name);  // a path inside the folder
// testdb.db and db2.db; when the store is a server (Server::url()), both are its URL, which
// Db::open takes in place of a path.
QString recordsDb();
QString keyDb();
bool onServer();
QString analysisFile();  // data

// The files shipped with the program, read in place: share/mmpi399 beside the installed executable
// (/usr/share/mmpi399 for /usr/bin/mmpi), else the build tree's. Its folders data/ (the
// demonstration set), help/ (the help pages) and media/ (music and the banner picture). Empty when
// neither is there.
QString shippedDir();
QString shippedFile(const QString& relative);  // a path inside shippedDir()
// The help pages: the shipped ones; a portable folder without them keeps its own help/.
QString helpDir();
// A media file (gg.gif): the data folder's own when the user put one there, else the shipped one.
QString mediaFile(const QString& name);
// The folders music is looked for in: the data folder (the user's own) and the shipped media.
QStringList musicFolders();

// The demonstration data set shipped with the program.
bool shippedDataSet(DataSet* set, QString* error);

// True while the demonstration data set is loaded (not a licensed one).
bool demoDataSet();

}  // namespace DataFolder
