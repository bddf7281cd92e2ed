// Deleting and correcting stored records, each with its trail row in the same transaction.
#include "core/archive/Archive.h"

#include "core/audit/Audit.h"
#include "core/base/Clock.h"
#include "core/base/PersonalFields.h"
#include "core/records/StoredAnswers.h"
#include "core/records/StoredConsent.h"
#include "core/records/StoredCorrections.h"
#include "core/rescore/Rescore.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <vector>

namespace Archive {
namespace {
const QString kRecords = QStringLiteral("user");
using Schema::kSittingAnswers;
using Schema::kSittingPlaces;

bool failed(QString* error, const QString& why) {
  if (error) *error = why;
  return false;
}

// One statement, prepared once and run for each record; its rows counted.
class Step {
 public:
  Step(const QSqlDatabase& db, const QString& sql) : q_(db) { ok_ = q_.prepare(sql); }
  // Each statement takes the record's number once.
  bool run(qint64 id, int* count = nullptr) {
    if (!ok_) return false;
    q_.bindValue(0, id);
    if (!q_.exec()) return false;
    if (count) *count += std::max(0, q_.numRowsAffected());
    return true;
  }
  QSqlError error() const { return q_.lastError(); }

 private:
  QSqlQuery q_;
  bool ok_ = false;
};

// Runs the writes in one transaction; a failure of any rolls all back.
// The work sets *trail when the trail refused its row: the message is then the trail's refusal.
template <typename Work>
bool inTransaction(QSqlDatabase& db, QString* error, const QString& notDone, const QString& trailNotDone, bool* trail,
                   Work work) {
  if (!db.transaction()) return failed(error, notDone + Db::failureText(db, Db::describe(db.lastError())));
  QString why;
  if (!work(&why) || !Db::inTransaction(db)) {
    db.rollback();
    return failed(error, *trail ? Audit::refusal(trailNotDone, why) : notDone + why);
  }
  if (!db.commit()) {
    why = Db::failureText(db, Db::describe(db.lastError()));
    db.rollback();
    return failed(error, notDone + why);
  }
  return true;
}

QString shown(const QVariant& v) {
  const QString text = v.isNull() ? QString() : v.toString();
  return text.isEmpty() ? QStringLiteral("（空）") : QStringLiteral("“%1”").arg(text);
}
}  // namespace

QString withThem(const Deleted& d) {
  QStringList parts;
  if (d.answers) parts << QStringLiteral("答卷 %1 份").arg(d.answers);
  if (d.paperSheets) parts << QStringLiteral("纸质答卷录入 %1 份").arg(d.paperSheets);
  if (d.sittingPlaces) parts << QStringLiteral("团体施测位置 %1 个的个人资料和作答").arg(d.sittingPlaces);
  return parts.isEmpty() ? QString() : QStringLiteral("（连同%1）").arg(parts.join(QStringLiteral("、")));
}

bool deleteRecords(const QList<qint64>& ids, const QString& detail, Deleted* deleted, QString* error) {
  *deleted = {};
  const QString notDone = QStringLiteral("档案没有删除：");
  QString why;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &why);
  if (!db.isValid()) return failed(error, notDone + why);
  const QString user = Db::findTable(db, kRecords);
  if (user.isEmpty()) return failed(error, notDone + QStringLiteral("记录数据库中找不到数据表 user。"));
  const auto has = [&](const QString& table) { return !Db::findTable(db, table).isEmpty(); };
  const QString answers = StoredAnswers::tableFor(kRecords);
  const bool withAnswers = has(answers), withPaper = has(Schema::kPaperSheets),
             withDifferences = has(Schema::kPaperDifferences), withPlaces = has(kSittingPlaces),
             withPlaceAnswers = has(kSittingAnswers);
  // The subject's data a place keeps until it is saved as a record, and the device it was answered on.
  QStringList cleared{QStringLiteral("\"device\" = NULL"), QStringLiteral("\"record\" = NULL")};
  for (const PersonalFields::Field& f : PersonalFields::kFields)
    cleared << Db::quoteIdent(QString::fromLatin1(f.sessionKey)) + QStringLiteral(" = NULL");
  // Prepared before the transaction and kept past its end: a server deallocates a statement only
  // outside a failed transaction.
  const QString t = Db::quoteIdent(user);
  Step record(db, QStringLiteral("DELETE FROM %1 WHERE \"ID\" = ?").arg(t));
  QSqlQuery probe(db);
  probe.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE \"ID\" = ?").arg(t));
  std::vector<std::pair<Step, int*>> dependents;
  // The rows that refer to a record go first: the store may check the references.
  if (withAnswers)
    dependents.emplace_back(Step(db, QStringLiteral("DELETE FROM %1 WHERE \"ID\" = ?").arg(Db::quoteIdent(answers))),
                            &deleted->answers);
  if (withPaper && withDifferences)
    dependents.emplace_back(
        Step(db, QStringLiteral("DELETE FROM %1 WHERE \"sheet\" IN (SELECT \"id\" FROM %2 WHERE \"record\" = ?)")
                     .arg(Db::quoteIdent(Schema::kPaperDifferences), Db::quoteIdent(Schema::kPaperSheets))),
        nullptr);
  if (withPaper)
    dependents.emplace_back(
        Step(db, QStringLiteral("DELETE FROM %1 WHERE \"record\" = ?").arg(Db::quoteIdent(Schema::kPaperSheets))),
        &deleted->paperSheets);
  if (has(StoredConsent::kTable))
    dependents.emplace_back(
        Step(db, QStringLiteral("DELETE FROM %1 WHERE \"ID\" = ?").arg(Db::quoteIdent(StoredConsent::kTable))),
        nullptr);
  if (has(Schema::kCorrectionsTable))
    dependents.emplace_back(
        Step(db, QStringLiteral("DELETE FROM %1 WHERE \"ID\" = ?").arg(Db::quoteIdent(Schema::kCorrectionsTable))),
        nullptr);
  if (has(Rescore::kHistoryTable))
    dependents.emplace_back(
        Step(db, QStringLiteral("DELETE FROM %1 WHERE \"ID\" = ?").arg(Db::quoteIdent(Rescore::kHistoryTable))),
        nullptr);
  if (withPlaces && withPlaceAnswers)
    dependents.emplace_back(
        Step(db, QStringLiteral("DELETE FROM %1 WHERE \"place\" IN (SELECT \"id\" FROM %2 WHERE \"record\" = ?)")
                     .arg(Db::quoteIdent(kSittingAnswers), Db::quoteIdent(kSittingPlaces))),
        nullptr);
  if (withPlaces)
    dependents.emplace_back(Step(db, QStringLiteral("UPDATE %1 SET %2 WHERE \"record\" = ?")
                                         .arg(Db::quoteIdent(kSittingPlaces), cleared.join(QStringLiteral(", ")))),
                            &deleted->sittingPlaces);
  bool trail = false;
  const bool ok = inTransaction(db, error, notDone, QStringLiteral("没有删除"), &trail, [&](QString* why) {
    QList<qint64> done;
    QSet<qint64> seen;  // a set: the numbers may be many
    for (qint64 id : ids) {
      if (seen.contains(id)) continue;
      seen << id;
      probe.bindValue(0, id);
      if (!probe.exec() || !probe.next()) {
        *why = Db::failureText(db, Db::describe(probe.lastError()));
        return false;
      }
      const bool stored = probe.value(0).toInt() > 0;
      probe.finish();
      if (!stored) {
        deleted->missing << id;
        continue;
      }
      for (auto& [step, count] : dependents)
        if (!step.run(id, count)) {
          *why = Db::failureText(db, Db::describe(step.error()));
          return false;
        }
      if (!record.run(id)) {
        *why = Db::failureText(db, Db::describe(record.error()));
        return false;
      }
      done << id;
    }
    deleted->records = done;
    if (done.isEmpty()) return true;
    trail = !Audit::record(Audit::Action::Delete, done, detail + withThem(*deleted), why);
    return !trail;
  });
  if (!ok) {
    *deleted = {};
    deleted->trailRefused = trail;
  }
  return ok;
}

bool correctField(qint64 id, const QString& column, const QVariant& value, QString* error) {
  const QString notDone = QStringLiteral("档案没有更正：");
  QString why;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &why);
  if (!db.isValid()) return failed(error, notDone + why);
  const QString user = Db::findTable(db, kRecords);
  if (column == QLatin1String("ID")) return failed(error, notDone + QStringLiteral("档案的序号不能修改。"));
  if (user.isEmpty() || !Db::columnNames(db, user).contains(column))
    return failed(error, notDone + QStringLiteral("数据表 user 中没有“%1”这一列。").arg(column));
  const QString t = Db::quoteIdent(user), c = Db::quoteIdent(column);
  bool personal = false;
  for (int i = 0; i < PersonalFields::kCount; ++i) personal = personal || PersonalFields::column(i) == column;
  bool trail = false;
  QSqlQuery q(db);  // kept past the transaction's end, as above
  return inTransaction(db, error, notDone, QStringLiteral("没有更正"), &trail, [&](QString* why) {
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE \"ID\" = ?").arg(c, t));
    q.addBindValue(id);
    if (!q.exec()) {
      *why = Db::failureText(db, Db::describe(q.lastError()));
      return false;
    }
    if (!q.next()) {
      *why = QStringLiteral("档案 %1 已不存在。").arg(id);
      return false;
    }
    const QVariant old = q.value(0);
    q.finish();
    q.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE \"ID\" = ?").arg(t, c));
    q.addBindValue(value);
    q.addBindValue(id);
    if (!q.exec()) {
      *why = Db::failureText(db, Db::describe(q.lastError()));
      return false;
    }
    // What the store made of the value (a number column turns "35" into 35): the trail says what is stored.
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE \"ID\" = ?").arg(c, t));
    q.addBindValue(id);
    if (!q.exec() || !q.next()) {
      *why = Db::failureText(db, Db::describe(q.lastError()));
      return false;
    }
    const QVariant now = q.value(0);
    q.finish();
    if (old.isNull() == now.isNull() && old.toString() == now.toString()) return true;
    // A particular's old and new values are the person's: kept with the record (and erased with it),
    // the trail names the column only. A score column's values name nobody and stay on the trail.
    QString detail = QStringLiteral("“%1”由%2改为%3").arg(column, shown(old), shown(now));
    if (personal) {
      const StoredCorrections::Entry kept{Clock::now(),
                                          Audit::currentWho(),
                                          QStringLiteral("在数据转换窗口中直接修改"),
                                          {{column, old.toString(), now.toString()}}};
      if (!StoredCorrections::save(db, id, kept, why)) {
        *why = Db::failureText(db, *why);
        return false;
      }
      detail = StoredCorrections::trailDetail(kept);
    }
    trail = !Audit::record(Audit::Action::Correct, {id}, detail, why);
    return !trail;
  });
}

}  // namespace Archive
