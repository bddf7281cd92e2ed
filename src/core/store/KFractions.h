// The K-correction a data set gives: which clinical scales take a fraction of K, how much, and whether
// its norms are meant for corrected raw scores. Read from kcorrection.tsv, kept in testdb.db.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <array>

struct KFractions {
  // Thousandths of K added to each factor position (0-based, factor order); 0 where none is added.
  std::array<int, 14> thousandths{};
  // The norms of the data set are meant for K-corrected raw scores of the corrected scales.
  bool normsCorrected = false;

  bool any() const {
    for (int t : thousandths)
      if (t != 0) return true;
    return false;
  }
  bool operator==(const KFractions&) const = default;
};

namespace KFractionsFile {

inline constexpr int kMaxThousandths = 1500;  // a fraction of at most 1.5
// The row of kcorrection.tsv that carries the flag, with "yes" or "no" in the fraction column.
inline const QString kFlagType = QStringLiteral("K-corrected-norms");

// The table of testdb.db that holds the fractions; the flag is in our meta table.
inline const QString kTable = QStringLiteral("kcorrection");
inline const QString kFlagKey = QStringLiteral("k_corrected_norms");
QString tableSql();

// Parses the text of kcorrection.tsv (header "type\tfraction"; a clinical type string and a decimal of
// at most three places from 0 to 1.5 per row, each type once; the flag row). Faults are appended as
// "kcorrection.tsv，第 n 行：…".
bool parse(const QString& text, KFractions* out, QStringList* faults);

// The fractions the database holds; none (and no flag) when the table is absent, as in a database
// made before K-correction was kept. False only when the table is present but cannot be read.
bool read(const QSqlDatabase& db, KFractions* out, QString* error = nullptr);
// Replaces the fractions and the flag inside the caller's transaction, creating the table if needed.
bool write(QSqlDatabase& db, const KFractions& fractions, QString* error);

}  // namespace KFractionsFile
