// Writing the report's row into `user`.
#include "core/records/SaveRecord.h"

#include "core/base/FactorOrder.h"
#include "core/base/PersonalFields.h"
#include "core/records/StoredAnswers.h"
#include "core/records/StoredConsent.h"
#include "core/session/PersonalData.h"
#include "core/store/Cursor.h"
#include "core/store/Database.h"

#include <QSqlError>
#include <QSqlQuery>

namespace Report {

QString saveSucceededText() { return QStringLiteral("保存成功！"); }
QString saveFailedText(const QString& why) {
  return why.isEmpty() ? QStringLiteral("保存失败，请检查各项数据！") : QStringLiteral("保存失败：%1").arg(why);
}

std::optional<QList<std::pair<QString, QVariant>>> RecordValues(const RecordTexts& texts, const CurrentTestRecord& test,
                                                                QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return std::nullopt;
  };
  // The texts as given, before trimming: a control character anywhere is refused, not trimmed away.
  if (const QString why = PersonalData::fault(texts); !why.isEmpty()) return fail(why);
  const std::optional<double> age = PersonalData::ageNumber(texts.age);
  const std::optional<QString> date = PersonalData::storeDate(texts.test_date);
  if (!age || !date) return fail(QStringLiteral("年龄或测试日期无法保存。"));
  if (test.snapshot_names.size() != FactorOrder::kFactors)
    return fail(QStringLiteral("缺少因子名称，无法确定分数字段。"));
  QList<std::pair<QString, QVariant>> values;
  const auto all = texts.personalTexts();
  for (int i : PersonalFields::kUserOrder) {
    const PersonalFields::Field& f = PersonalFields::kFields[i];
    QVariant value = f.kind == PersonalFields::Kind::Number ? QVariant(*age)
                     : f.kind == PersonalFields::Kind::Date ? QVariant(*date)
                     : f.trimmed                            ? QVariant(all[i]->trimmed())
                                                            : QVariant(*all[i]);
    values.append({PersonalFields::column(i), value});
  }
  for (int i = 0; i < FactorOrder::kFactors; ++i) values.append({test.snapshot_names[i], int(test.snapshot_raw[i])});
  return values;
}

bool SaveRecord(Cursor& user, const RecordTexts& texts, const CurrentTestRecord& test, QString* error) {
  if (!user.isOpen()) {
    if (error) *error = QStringLiteral("数据表 user 没有打开。");
    return false;
  }
  const auto values = RecordValues(texts, test, error);
  if (!values) return false;
  // The row, its answers and the subject's agreement are stored together or not at all: in a
  // transaction of their own, or under a savepoint inside the caller's when one is open (a record
  // linked to its paper sheet).
  const bool withAnswers = StoredAnswers::wellFormed(test.answers);
  const bool withConsent = test.consent.given();
  const bool withDependents = withAnswers || withConsent;
  QSqlDatabase db = user.database();
  QString why;
  auto write = [&] {
    why.clear();
    user.addNew();
    for (const auto& [column, value] : *values) user.setField(column, value);
    if (!user.update(&why)) return false;
    if (!withDependents) return true;
    bool idOk = false;
    const qint64 id = user.lastInsertId().toLongLong(&idOk);
    return idOk && (!withAnswers || StoredAnswers::save(db, id, test.answers, &why)) &&
           (!withConsent || StoredConsent::save(db, id, test.consent, &why));
  };
  bool ok = false;
  if (!withDependents) {
    ok = write();
  } else if (!Db::inTransaction(db)) {
    // The server takes a second BEGIN with a warning only, so the caller's transaction is asked
    // about first rather than found by a BEGIN that fails.
    QSqlError refused;
    ok = Db::transact(db, write, &refused);
    if (!ok && why.isEmpty()) why = Db::failureText(db, Db::describe(refused));
  } else {
    QSqlQuery mark(db);
    if (!mark.exec(QStringLiteral("SAVEPOINT save_record"))) {
      if (error) *error = Db::failureText(db, Db::describe(mark.lastError()));
      return false;
    }
    ok = write() && mark.exec(QStringLiteral("RELEASE save_record"));
    if (!ok) {
      if (why.isEmpty()) why = Db::failureText(db, Db::describe(mark.lastError()));
      QSqlQuery(db).exec(QStringLiteral("ROLLBACK TO save_record"));
      QSqlQuery(db).exec(QStringLiteral("RELEASE save_record"));
    }
  }
  if (!ok && error) *error = why;
  return ok;
}

}  // namespace Report
