// Reading a stored record by position and recomputing its T-scores.
#include "core/records/StoredRecord.h"

#include "core/base/FactorOrder.h"
#include "core/base/PersonalFields.h"
#include "core/scoring/Scoring.h"
#include "core/scoring/TemplateScoring.h"

#include <QDate>
#include <QSqlRecord>

namespace StoredRecord {
namespace {
QString text(const QSqlRecord& row, int position) {
  const QVariant v = row.value(position);
  if (v.isNull() || !v.isValid()) return QString(QLatin1String(""));
  return v.toString();
}

QString numberText(const QSqlRecord& row, int position) {
  const QVariant v = row.value(position);
  bool ok = false;
  const double d = v.toDouble(&ok);
  if (v.isNull() || !ok) return text(row, position);
  return QString::number(d, 'g', 15);
}

QString dateText(const QSqlRecord& row, int position) {
  const QString stored = text(row, position);
  const QDate d = QDate::fromString(stored, QStringLiteral("yyyy-MM-dd"));
  return d.isValid() ? d.toString(QStringLiteral("yyyy.MM.dd")) : stored;
}

int16_t score(const QSqlRecord& row, int position) {
  const QVariant v = row.value(position);
  bool ok = false;
  const double d = v.toDouble(&ok);
  if (v.isNull() || !ok) return 0;
  return Scoring::RoundToInt16(d).value_or(0);
}
}  // namespace

void read(const QSqlRecord& row, CurrentTestRecord& test) {
  int i = 0;
  for (QString* s : test.personalTexts()) {
    const PersonalFields::Field& f = PersonalFields::kFields[i++];
    *s = f.kind == PersonalFields::Kind::Number ? numberText(row, f.userPosition)
         : f.kind == PersonalFields::Kind::Date ? dateText(row, f.userPosition)
                                                : text(row, f.userPosition);
  }
  test.raw.fill(0);
  const int firstScore = PersonalFields::kCount + 1;
  for (int k = 0; k < FactorOrder::kFactors; ++k) test.raw[k] = score(row, firstScore + k);
}

bool rescore(CurrentTestRecord& test, QString* error) { return TemplateScoring::rescore(test, error); }

}  // namespace StoredRecord
