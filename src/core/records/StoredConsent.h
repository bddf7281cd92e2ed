// The agreements kept with stored records, in the table beside `user`: one row per record that has one.
#pragma once

#include "core/session/Consent.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace StoredConsent {

inline const QString kTable = QStringLiteral("mmpi_consent");
// CREATE TABLE IF NOT EXISTS text that SQLite and PostgreSQL both take.
QString tableSql();

// The agreement kept for record `id`; nothing when the store keeps none for it.
std::optional<Consent::Agreement> load(const QSqlDatabase& db, qint64 id);
// Writes it for record `id` inside the caller's transaction, creating the table if needed.
bool save(QSqlDatabase& db, qint64 id, const Consent::Agreement& agreement, QString* error);

}  // namespace StoredConsent
