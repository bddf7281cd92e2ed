// Moving a seat's archive into the shared server store.
#pragma once

#include <QString>

namespace Migrate {

struct Outcome {
  qint64 records = 0;                        // records in the seat's files
  qint64 copied = 0;                         // copied by this run
  qint64 already = 0;                        // found on the server from an earlier run, not copied again
  qint64 normSets = 0, normSetsAlready = 0;  // the seat's local norm sets: copied, found there already
  qint64 sheets = 0, sheetsAlready = 0;      // the seat's paper-entry sheets: copied, found there already
  bool dataSet = false;                      // the server was new and received the seat's items, norms and key
  QString server;                            // how messages name the server
};

// Copies the records of `user` in the files (testdb.db, with db2.db for the key) into the server's
// `user` in one transaction, numbered by the server; checked by count and by a digest of every
// copied row as the server reads it back, and rolled back on any difference. Records that an
// earlier run copied from these files are recognised and not copied again. An empty server is set up
// with the files' data set in the same transaction. False with a Chinese message; the server then
// holds no record of this run (and, when it was empty, is empty still). The seat's local norm sets
// and paper-entry sheets go along in the same transaction, each checked as the server reads it back:
// a set is recognised by its name and contents (a different set of the same name refuses the run), a
// sheet by a mark of where it came from; a sheet keeps the server's number of the record it was saved
// as.
bool run(const QString& recordsPath, const QString& keyPath, const QString& url, Outcome* out, QString* error);

}  // namespace Migrate
