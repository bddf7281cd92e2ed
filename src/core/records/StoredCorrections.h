// The corrections kept with stored records, in the table beside `user`: every correction of a record's
// personal data with its old and new values and its reason. They belong to the record: erased,
// copied and carried with it. The trail names only the fields that changed. Another records table T
// (a transfer's other side) keeps its rows' corrections in T_correction.
#pragma once

#include "core/store/Schema.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace StoredCorrections {

inline const QString& kTable = Schema::kCorrectionsTable;
// The corrections table of a records table: "user" → mmpi_correction, T → T_correction.
QString tableFor(const QString& table);

// One field's change: its column name ("姓名"), the value before and after.
struct Change {
  QString field, from, to;
  bool operator==(const Change&) const = default;
  // "姓名：“张三” → “张山”"
  QString text() const;
};

struct Entry {
  QDateTime at;  // UTC
  QString who;   // the operator as the trail names them
  QString reason;
  QList<Change> changes;
  bool operator==(const Entry&) const = default;
  // "姓名：“张三” → “张山”；通信地址：…"
  QString changesText() const;
  // "姓名、通信地址"
  QString fieldsText() const;
};

// The trail's row of a correction: the fields changed, never their values nor the reason (either may
// name the person, and the trail cannot forget them): "更正资料：姓名、地址（原值、新值和原因随记录保存）".
QString trailDetail(const Entry& entry);

// The changes as stored (a JSON array) and back; a text that is no such array gives none.
QString changesJson(const QList<Change>& changes);
QList<Change> changesFromJson(const QString& json);

// Record `id`'s corrections, oldest first (none when the store keeps none); false with the store's
// reason when they cannot be read.
bool load(const QSqlDatabase& db, qint64 id, QList<Entry>* out, QString* error,
          const QString& table = QStringLiteral("user"));
// The corrections of the rows of `table` whose `key` (a quoted column or the engine's row number) is
// one of keys, by the rows' ID, each oldest first.
bool loadFor(const QSqlDatabase& db, const QString& table, const QString& key, const QList<qint64>& keys,
             QHash<qint64, QList<Entry>>* out, QString* error);
// Writes one for record `id` inside the caller's transaction, creating the table if needed.
bool save(QSqlDatabase& db, qint64 id, const Entry& entry, QString* error,
          const QString& table = QStringLiteral("user"));

}  // namespace StoredCorrections
