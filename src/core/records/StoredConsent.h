// The agreements kept with stored records, in the table beside `user`: one row per record that has one.
// Another records table T (a transfer's other side) keeps its rows' agreements in T_consent.
#pragma once

#include "core/session/Consent.h"
#include "core/store/Schema.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace StoredConsent {

inline const QString& kTable = Schema::kConsentTable;
// The agreements table of a records table: "user" → mmpi_consent, T → T_consent.
QString tableFor(const QString& table);
// CREATE TABLE IF NOT EXISTS text that SQLite and PostgreSQL both take.
inline QString tableSql(const QString& name = kTable) { return Schema::consentTableSql(name); }

// The agreement kept for record `id`; nothing when the store keeps none for it.
std::optional<Consent::Agreement> load(const QSqlDatabase& db, qint64 id,
                                       const QString& table = QStringLiteral("user"));
// The agreements of the rows of `table` whose `key` (a quoted column or the engine's row number) is
// one of keys, by the rows' ID; false with the store's reason when they cannot be read.
bool loadFor(const QSqlDatabase& db, const QString& table, const QString& key, const QList<qint64>& keys,
             QHash<qint64, Consent::Agreement>* out, QString* error);
// Every agreement kept beside `table`, by record ID (none when the table has no agreements table).
bool loadAll(const QSqlDatabase& db, const QString& table, QHash<qint64, Consent::Agreement>* out, QString* error);
// Writes it for record `id` inside the caller's transaction, creating the table if needed.
bool save(QSqlDatabase& db, qint64 id, const Consent::Agreement& agreement, QString* error,
          const QString& table = QStringLiteral("user"));

}  // namespace StoredConsent
