// Reading a stored record by position and recomputing its T-scores.
#include "core/records/StoredRecord.h"

#include "core/base/FactorOrder.h"
#include "core/base/PersonalFields.h"
#include "core/records/StoredAnswers.h"
#include "core/records/StoredConsent.h"
#include "core/scoring/Scoring.h"
#include "core/scoring/TemplateScoring.h"
#include "core/scoring/ValidityIndices.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

namespace StoredRecord {

QString shownNumber(std::optional<double> number, const QString& text) {
  if (!number) return text;
  const double d = *number;
  // A whole age (the usual case) needs no shortest-digits search.
  if (d == std::trunc(d) && std::abs(d) < 1e15) return QString::number(qint64(d));
  return QString::number(d, 'g', 15);
}

QString shownDate(const QString& stored) {
  // The store keeps yyyy-MM-dd; a valid one is shown as yyyy.MM.dd, anything else as it is.
  if (stored.size() != 10 || stored[4] != QLatin1Char('-') || stored[7] != QLatin1Char('-')) return stored;
  bool y = false, m = false, d = false;
  const QDate date(QStringView(stored).left(4).toInt(&y), QStringView(stored).mid(5, 2).toInt(&m),
                   QStringView(stored).mid(8, 2).toInt(&d));
  if (!y || !m || !d || !date.isValid()) return stored;
  QString shown = stored;
  shown[4] = shown[7] = QLatin1Char('.');
  return shown;
}

int16_t shownScore(std::optional<double> number) { return number ? Scoring::RoundToInt16(*number).value_or(0) : 0; }

namespace {
QString text(const QVariant& v) {
  if (v.isNull() || !v.isValid()) return QString(QLatin1String(""));
  return v.toString();
}

QString numberText(const QVariant& v) {
  bool ok = false;
  const double d = v.toDouble(&ok);
  return shownNumber(v.isNull() || !ok ? std::nullopt : std::optional<double>(d), text(v));
}

QString dateText(const QVariant& v) { return shownDate(text(v)); }

int16_t score(const QVariant& v) {
  bool ok = false;
  const double d = v.toDouble(&ok);
  return shownScore(v.isNull() || !ok ? std::nullopt : std::optional<double>(d));
}

// A QSqlRecord or a QSqlQuery on its row: both give the columns by position.
template <class Row>
void readRow(const Row& row, CurrentTestRecord& test) {
  int i = 0;
  for (QString* s : test.personalTexts()) {
    const PersonalFields::Field& f = PersonalFields::kFields[i++];
    const QVariant v = row.value(f.userPosition);
    *s = f.kind == PersonalFields::Kind::Number ? numberText(v)
         : f.kind == PersonalFields::Kind::Date ? dateText(v)
                                                : text(v);
  }
  test.raw.fill(0);
  const int firstScore = PersonalFields::kCount + 1;
  for (int k = 0; k < FactorOrder::kFactors; ++k) test.raw[k] = score(row.value(firstScore + k));
  test.answers.clear();  // loadAnswers brings them where they are wanted
  test.consent = {};
  test.record_id = row.value(0).toLongLong();
}
}  // namespace

void read(const QSqlRecord& row, CurrentTestRecord& test) { readRow(row, test); }
void read(const QSqlQuery& row, CurrentTestRecord& test) { readRow(row, test); }

void loadAnswers(const QVariant& id, CurrentTestRecord& test) {
  bool ok = false;
  const qint64 serial = id.toLongLong(&ok);
  const QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  test.answers = ok ? StoredAnswers::load(db, serial) : QByteArray();
  test.consent = ok ? StoredConsent::load(db, serial).value_or(Consent::Agreement{}) : Consent::Agreement{};
}

bool rescore(CurrentTestRecord& test, QString* error) {
  if (!TemplateScoring::rescore(test, error)) return false;
  // A record kept with its answers is judged with its own unanswered items, as when it was taken.
  if (const auto omitted = ValidityIndices::omittedItems(test.answers)) test.unanswered = int16_t(omitted->size());
  return true;
}

}  // namespace StoredRecord
