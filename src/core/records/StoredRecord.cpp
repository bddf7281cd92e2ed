// Reading a stored record by position and recomputing its T-scores.
#include "core/records/StoredRecord.h"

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
  test.name = text(row, 1);
  test.sex = text(row, 2);
  test.age = numberText(row, 3);
  test.education = text(row, 4);
  test.occupation = text(row, 5);
  test.nation = text(row, 6);
  test.source = text(row, 7);
  test.address = text(row, 8);
  test.test_date = dateText(row, 9);
  test.raw.fill(0);
  for (int i = 0; i < 14; ++i) test.raw[i] = score(row, 10 + i);
}

bool rescore(CurrentTestRecord& test, QString* error) { return TemplateScoring::rescore(test, error); }

}  // namespace StoredRecord
