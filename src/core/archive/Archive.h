// An operator's changes to the stored records: deleting records with every row that refers to them,
// correcting a field of one. Each is one transaction with its row of the audit trail, on either store.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace Archive {

// What a deletion took away.
struct Deleted {
  QList<qint64> records;      // the record numbers deleted, in the order asked
  QList<qint64> missing;      // numbers asked for that were no record (deleted meanwhile, or never stored)
  int answers = 0;            // answer sheets kept beside the records
  int paperSheets = 0;        // paper sheets entered twice and saved as the records, with both passes
  int sittingPlaces = 0;      // places of group sittings that became the records: the subject's data,
                              // answers and the link to the record cleared (the place itself is still counted)
  bool trailRefused = false;  // on failure: nothing was deleted because the trail took no row
};

// Deletes the records with these numbers from `user` of the store in use, with every row of the store
// that refers to them, and the trail's row (删除记录, the numbers, `detail` followed by withThem()) in one
// transaction: all of it or nothing. The caller checks the operator's right. False with a Chinese
// message, nothing deleted (when the trail took no row, the message is Audit::refusal's); true with
// nothing deleted and no trail row when no number is a record.
bool deleteRecords(const QList<qint64>& ids, const QString& detail, Deleted* deleted, QString* error);
// What went with the records, for the trail and a message: "（连同答卷 2 份、纸质答卷 1 份）" or "".
QString withThem(const Deleted& deleted);

// Sets one field of stored record `id` to `value` (a null value for an empty number or date), with the
// trail's row (更正记录, the number, the column; the old and the new value of a score, while those of
// a particular are kept with the record's corrections, core/records/StoredCorrections) in one
// transaction. The
// column is one of `user`'s own, never its number. True without a trail row when the value is the
// one stored. The caller checks the operator's right. False with a Chinese message, nothing changed.
bool correctField(qint64 id, const QString& column, const QVariant& value, QString* error);

}  // namespace Archive
