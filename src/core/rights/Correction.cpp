// A record's personal data corrected in one transaction with the kept correction and its trail row.
#include "core/rights/Correction.h"

#include "core/audit/Audit.h"
#include "core/base/Clock.h"
#include "core/records/SaveRecord.h"
#include "core/records/StoredCorrections.h"
#include "core/records/StoredRecord.h"
#include "core/rescore/Rescore.h"
#include "core/session/PersonalData.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace Correction {
namespace {
bool failed(QString* error, const QString& why) {
  if (error) *error = why;
  return false;
}

bool load(const QSqlDatabase& db, qint64 id, CurrentTestRecord* test, QString* error) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT * FROM \"user\" WHERE \"ID\" = ?"));
  q.addBindValue(id);
  if (!q.exec()) return failed(error, Db::failureText(db, Db::describe(q.lastError())));
  if (!q.next()) return failed(error, QStringLiteral("没有编号为 %1 的记录。").arg(id));
  StoredRecord::read(q.record(), *test);
  StoredRecord::loadAnswers(q.value(0), *test);
  return true;
}

// The text as the record will show it after saving: what the report reads back.
QString shown(int field, const QString& text) {
  switch (PersonalFields::kFields[field].kind) {
    case PersonalFields::Kind::Number:
      return PersonalData::leadingNumber(text);
    case PersonalFields::Kind::Date: {
      const std::optional<QString> d = PersonalData::storeDate(text);
      return d ? StoredRecord::shownDate(*d) : text.trimmed();
    }
    case PersonalFields::Kind::Text:
      break;
  }
  return PersonalFields::kFields[field].trimmed ? text.trimmed() : text;
}

StoredCorrections::Change change(int field, const QString& from, const QString& to) {
  return {PersonalFields::column(field), from, to};
}
}  // namespace

bool current(qint64 id, PersonalTexts* texts, QString* error) {
  QString why;
  const QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &why);
  if (!db.isValid() || !db.isOpen()) return failed(error, why);
  CurrentTestRecord test;
  if (!load(db, id, &test, error)) return false;
  *texts = test;
  return true;
}

bool history(qint64 id, QList<StoredCorrections::Entry>* entries, QString* error) {
  QString why;
  const QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &why);
  if (!db.isValid() || !db.isOpen()) return failed(error, why);
  return StoredCorrections::load(db, id, entries, error);
}

bool correct(qint64 id, const PersonalTexts& loaded, const PersonalTexts& texts, const QString& reason,
             QStringList* changes, QString* error) {
  changes->clear();
  const QString notDone = QStringLiteral("资料没有更正：");
  if (reason.trimmed().isEmpty()) return failed(error, notDone + QStringLiteral("请写明更正的原因。"));
  if (const QString why = PersonalData::fault(texts); !why.isEmpty()) return failed(error, notDone + why);
  QString why;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &why);
  if (!db.isValid() || !db.isOpen()) return failed(error, notDone + why);
  CurrentTestRecord test;
  if (!load(db, id, &test, &why)) return failed(error, notDone + why);

  const auto before = test.personalTexts();
  const auto after = texts.personalTexts();
  // Changed elsewhere since the operator was shown the record.
  const auto wasShown = loaded.personalTexts();
  StoredCorrections::Entry meanwhile;
  for (int i = 0; i < PersonalFields::kCount; ++i)
    if (*wasShown[i] != *before[i]) meanwhile.changes << change(i, *wasShown[i], *before[i]);
  if (!meanwhile.changes.isEmpty())
    return failed(error, notDone + QStringLiteral("记录 %1 的资料在打开之后已在别处更改（%2）。请重新打开记录再更正。")
                                       .arg(id)
                                       .arg(meanwhile.changesText()));
  // The correction as kept with the record: the values and the reason stay off the trail, which
  // cannot forget them when the record is erased or pseudonymised.
  StoredCorrections::Entry kept;
  for (int i = 0; i < PersonalFields::kCount; ++i)
    if (shown(i, *after[i]) != *before[i]) kept.changes << change(i, *before[i], shown(i, *after[i]));
  if (kept.changes.isEmpty()) return true;
  kept.at = Clock::now();
  kept.who = Audit::currentWho();
  kept.reason = reason.trimmed();

  const bool sexChanged = texts.sex.trimmed() != test.sex;
  // The scores follow the sex through the kept answers only.
  if (sexChanged && test.answers.isEmpty())
    return failed(error, notDone + QStringLiteral("这条记录没有保存答案，改变性别后无法重新计分，不能更正性别。"));
  for (int i = 0; i < PersonalFields::kCount; ++i) *test.personalTexts()[i] = *after[i];
  // The row's own score columns (RecordValues wants them named; only the personal ones are written).
  test.snapshot_names = Schema::userColumnNames().mid(PersonalFields::kCount + 1);
  test.snapshot_raw = test.raw;
  Report::RecordTexts stored;
  for (int i = 0; i < PersonalFields::kCount; ++i) *stored.personalTexts()[i] = *after[i];
  auto values = Report::RecordValues(stored, test, &why);
  if (!values) return failed(error, notDone + why);
  // The personal columns only: the raw scores are the stored ones, or the rescoring's.
  values->erase(values->begin() + PersonalFields::kCount, values->end());

  QStringList sets;
  for (const auto& [column, value] : *values) sets << Db::quoteIdent(column) + QStringLiteral(" = ?");
  QString detail = StoredCorrections::trailDetail(kept);
  if (sexChanged) detail += QStringLiteral("；性别改变，已按保存的答案重新计分");
  bool trailRefused = false;
  QSqlError engine;
  const bool ok = Db::transact(
      db,
      [&] {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE \"user\" SET %1 WHERE \"ID\" = ?").arg(sets.join(QStringLiteral(", "))));
        for (const auto& [column, value] : *values) q.addBindValue(value);
        q.addBindValue(id);
        if (!q.exec()) {
          why = Db::failureText(db, Db::describe(q.lastError()));
          return false;
        }
        if (sexChanged && Rescore::rescoreRecord(db, id, &why) != Rescore::Outcome::Rescored) {
          if (why.isEmpty()) why = QStringLiteral("这条记录的答案无法读取，不能重新计分。");
          return false;
        }
        if (!StoredCorrections::save(db, id, kept, &why)) {
          why = Db::failureText(db, why);
          return false;
        }
        trailRefused = !Audit::record(Audit::Action::Correct, {id}, detail, &why);
        return !trailRefused;
      },
      &engine);
  if (!ok) {
    if (why.isEmpty()) why = Db::failureText(db, Db::describe(engine));
    return failed(error, trailRefused ? Audit::refusal(QStringLiteral("资料没有更正"), why) : notDone + why);
  }
  for (const StoredCorrections::Change& c : kept.changes) *changes << c.text();
  if (sexChanged) *changes << QStringLiteral("性别改变，已按保存的答案重新计分");
  return true;
}

}  // namespace Correction
