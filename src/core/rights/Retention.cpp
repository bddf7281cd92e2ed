// Retention: the policy in the settings, the records past it, their deletion or pseudonymisation.
#include "core/rights/Retention.h"

#include "core/audit/Audit.h"
#include "core/base/Clock.h"
#include "core/base/PersonalFields.h"
#include "core/base/Settings.h"
#include "core/records/StoredConsent.h"
#include "core/rights/Erasure.h"
#include "core/session/PersonalData.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>
#include <optional>

namespace Retention {
namespace {
const QString kRecords = QStringLiteral("user");
const QString kSittingPlaces = QStringLiteral("mmpi_sitting_places");

bool failed(QString* error, const QString& why) {
  if (error) *error = why;
  return false;
}

// What pseudonymising does to each of the nine fields (entry order).
enum class Fate {
  Kept,          // sex, test date
  Cleared,       // what names or describes the person in their own words
  Band,          // the age: its ten-year band
  KeptIfListed,  // a choice of the window's list stays; any other text was typed freely and goes
};
constexpr std::array<Fate, PersonalFields::kCount> kFates{Fate::Cleared,      Fate::Kept,         Fate::Band,
                                                          Fate::KeptIfListed, Fate::Cleared,      Fate::Cleared,
                                                          Fate::Kept,         Fate::KeptIfListed, Fate::Cleared};

QStringList choicesOf(int field) {
  return field == 3 ? PersonalData::educationChoices() : PersonalData::sourceChoices();
}

QString actionKey(Action a) { return a == Action::Delete ? QStringLiteral("delete") : QStringLiteral("pseudonymise"); }

QString reasonText(const Policy& p, qsizetype count) {
  return QStringLiteral("保存期限已过：测试后保存 %1 年，共 %2 条").arg(p.years).arg(count);
}

QString clearedText() {
  QStringList cleared, listed;
  for (int i = 0; i < PersonalFields::kCount; ++i) {
    if (kFates[i] == Fate::Cleared) cleared << PersonalFields::column(i);
    if (kFates[i] == Fate::KeptIfListed) listed << PersonalFields::column(i);
  }
  return QStringLiteral("%1和列表以外的%2已清除，年龄改为十岁年龄段，监护人姓名和关系已清除")
      .arg(cleared.join(QStringLiteral("、")), listed.join(QStringLiteral("、")));
}

// The columns of a table beside the records that copy the subject's data (paper sheets, sitting
// places): every field but those kept; the record keeps the age band.
QStringList copiedCleared() {
  QStringList sets;
  for (int i = 0; i < PersonalFields::kCount; ++i)
    if (kFates[i] != Fate::Kept)
      sets << Db::quoteIdent(QString::fromLatin1(PersonalFields::kFields[i].sessionKey)) + QStringLiteral(" = NULL");
  return sets;
}

bool pseudonymise(QSqlDatabase& db, const Policy& policy, const QList<qint64>& ids, Outcome* outcome, QString* error) {
  const QString notDone = QStringLiteral("记录没有匿名保存：");
  const QString user = Db::findTable(db, kRecords);
  if (user.isEmpty()) return failed(error, notDone + QStringLiteral("记录数据库中找不到数据表 user。"));
  const bool server = Db::isServer(db);
  const bool withConsent = !Db::findTable(db, StoredConsent::kTable).isEmpty();
  const bool withPaper = !Db::findTable(db, Schema::kPaperSheets).isEmpty();
  const bool withPlaces = !Db::findTable(db, kSittingPlaces).isEmpty();
  QStringList changed, sets;
  for (int i = 0; i < PersonalFields::kCount; ++i)
    if (kFates[i] != Fate::Kept) {
      changed << Db::quoteIdent(PersonalFields::column(i));
      sets << changed.last() + QStringLiteral(" = ?");
    }
  QString why;
  QList<qint64> done;
  bool trailRefused = false;
  QSqlError engine;
  // Freed space overwritten on the files while the old texts are replaced.
  if (!server) QSqlQuery(db).exec(QStringLiteral("PRAGMA secure_delete = ON"));
  const bool ok = Db::transact(
      db,
      [&] {
        done.clear();
        const auto stop = [&](const QSqlQuery& q) {
          why = Db::failureText(db, Db::describe(q.lastError()));
          return false;
        };
        QSqlQuery read(db), write(db), consent(db), paper(db), places(db);
        read.setForwardOnly(true);
        if (!read.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE \"ID\" = ?")
                              .arg(changed.join(QStringLiteral(", ")), Db::quoteIdent(user))))
          return stop(read);
        if (!write.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE \"ID\" = ?")
                               .arg(Db::quoteIdent(user), sets.join(QStringLiteral(", ")))))
          return stop(write);
        if (withConsent &&
            !consent.prepare(QStringLiteral("UPDATE %1 SET \"guardian_name\" = '', \"guardian_relation\" = '' "
                                            "WHERE \"ID\" = ?")
                                 .arg(Db::quoteIdent(StoredConsent::kTable))))
          return stop(consent);
        if (withPaper &&
            !paper.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE \"record\" = ?")
                               .arg(Db::quoteIdent(Schema::kPaperSheets), copiedCleared().join(QStringLiteral(", ")))))
          return stop(paper);
        if (withPlaces &&
            !places.prepare(QStringLiteral("UPDATE %1 SET \"device\" = NULL, %2 WHERE \"record\" = ?")
                                .arg(Db::quoteIdent(kSittingPlaces), copiedCleared().join(QStringLiteral(", ")))))
          return stop(places);
        for (qint64 id : ids) {
          read.bindValue(0, id);
          if (!read.exec()) return stop(read);
          if (!read.next()) continue;  // gone meanwhile
          QVariantList values;
          int column = 0;
          for (int i = 0; i < PersonalFields::kCount; ++i) {
            if (kFates[i] == Fate::Kept) continue;
            const QVariant old = read.value(column++);
            switch (kFates[i]) {
              case Fate::Cleared:
                values << (i == 0 ? kPseudonym : QStringLiteral(""));
                break;
              case Fate::Band:
                values << (old.isNull() ? QVariant(QMetaType::fromType<double>())
                                        : QVariant(double(ageBandStart(old.toDouble()))));
                break;
              case Fate::KeptIfListed: {
                const QString text = old.toString().trimmed();
                values << (choicesOf(i).contains(text) ? text : QStringLiteral(""));
                break;
              }
              case Fate::Kept:
                break;
            }
          }
          read.finish();
          for (int v = 0; v < values.size(); ++v) write.bindValue(v, values[v]);
          write.bindValue(values.size(), id);
          if (!write.exec()) return stop(write);
          for (QSqlQuery* q :
               {withConsent ? &consent : nullptr, withPaper ? &paper : nullptr, withPlaces ? &places : nullptr}) {
            if (!q) continue;
            q->bindValue(0, id);
            if (!q->exec()) return stop(*q);
          }
          done << id;
        }
        if (done.isEmpty()) return true;
        trailRefused = !Audit::record(Audit::Action::Correct, done,
                                      QStringLiteral("记录 %1 已匿名保存（%2）：%3")
                                          .arg(Erasure::numbers(done), reasonText(policy, done.size()), clearedText()),
                                      &why);
        return !trailRefused;
      },
      &engine);
  if (!server) QSqlQuery(db).exec(QStringLiteral("PRAGMA secure_delete = OFF"));
  if (!ok) {
    if (why.isEmpty()) why = Db::failureText(db, Db::describe(engine));
    return failed(error, trailRefused ? Audit::refusal(QStringLiteral("记录没有匿名保存"), why) : notDone + why);
  }
  outcome->done = done;
  if (!done.isEmpty()) {
    outcome->bytesCleared = Erasure::clearBytes(db);
    outcome->backups = Erasure::backupsBefore();
  }
  return true;
}
}  // namespace

QString actionName(Action a) { return a == Action::Delete ? QStringLiteral("删除") : QStringLiteral("匿名保存"); }

namespace {
QString yearsKey() { return Settings::name(Settings::Key::RetentionYears); }
QString actionKeyName() { return Settings::name(Settings::Key::RetentionAction); }

Policy parse(const QString& yearsText, const QString& actionText) {
  Policy p;
  bool ok = false;
  const int years = yearsText.trimmed().toInt(&ok);
  const QString action = actionText.trimmed();
  if (!ok || years < 1) return p;
  if (action == actionKey(Action::Delete))
    p.action = Action::Delete;
  else if (action != actionKey(Action::Pseudonymise))
    return p;  // an action this version does not know: nothing is done to the records
  p.years = years;
  return p;
}

// The store's policy; none while it keeps none.
std::optional<Policy> stored(const QSqlDatabase& db) {
  if (Db::findTable(db, QStringLiteral("mmpi_meta")).isEmpty()) return std::nullopt;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT \"key\", \"value\" FROM \"mmpi_meta\" WHERE \"key\" IN (?, ?)"));
  q.addBindValue(yearsKey());
  q.addBindValue(actionKeyName());
  if (!q.exec()) return std::nullopt;
  std::optional<QString> years, action;
  while (q.next()) (q.value(0).toString() == yearsKey() ? years : action) = q.value(1).toString();
  if (!years) return std::nullopt;
  return parse(*years, action.value_or(QString()));
}
}  // namespace

Policy policy() {
  const QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  if (db.isValid())
    if (const std::optional<Policy> p = stored(db)) return *p;
  return parse(Settings::text(Settings::Key::RetentionYears), Settings::text(Settings::Key::RetentionAction));
}

bool setPolicy(const Policy& p, QString* error) {
  QString why;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &why);
  if (!db.isValid() || !db.isOpen()) return failed(error, QStringLiteral("保存期限没有保存：") + why);
  const Policy before = policy();
  const bool same = before.on() == p.on() && (!p.on() || (before.years == p.years && before.action == p.action));
  // Written even when it is the one in force, so that the store keeps it (and not a settings file's).
  QSqlError engine;
  const bool done = Db::transact(
      db,
      [&] {
        return Schema::setMeta(db, yearsKey(), p.on() ? QString::number(p.years) : QStringLiteral(""), &why) &&
               Schema::setMeta(db, actionKeyName(), actionKey(p.action), &why) &&
               (same || Audit::record(Audit::Action::RetentionPolicy, {},
                                      QStringLiteral("保存期限改为：%1").arg(describe(p)), &why));
      },
      &engine);
  if (!done) {
    if (why.isEmpty()) why = Db::failureText(db, Db::describe(engine));
    return failed(error, QStringLiteral("保存期限没有保存：") + why);
  }
  return true;
}

QString describe(const Policy& p) {
  if (!p.on()) return QStringLiteral("未设定保存期限");
  return QStringLiteral("测试后保存 %1 年，然后%2").arg(p.years).arg(actionName(p.action));
}

QDate lastKeptDay(const QDate& tested, int years) { return tested.addYears(years); }

bool isPast(const QDate& tested, int years, const QDate& today) {
  return tested.isValid() && years >= 1 && lastKeptDay(tested, years) < today;
}

int ageBandStart(double age) { return int(std::floor(age / 10.0)) * 10; }

QString ageBandText(int start) { return QStringLiteral("%1–%2 岁").arg(start).arg(start + 9); }

bool due(const Policy& policy, QList<Due>* records, QString* error) {
  records->clear();
  if (!policy.on()) return true;
  QString why;
  const QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &why);
  if (!db.isValid() || !db.isOpen()) return failed(error, why);
  const QString user = Db::findTable(db, kRecords);
  if (user.isEmpty()) return failed(error, QStringLiteral("记录数据库中找不到数据表 user。"));
  const QDate today = Clock::today();
  // Every record past the policy was tested on or before this day (the exact test follows).
  const QDate latest = today.addYears(-policy.years);
  QString sql = QStringLiteral(
                    "SELECT \"ID\", \"测试日期\", \"姓名\", \"性别\" FROM %1 WHERE \"测试日期\" IS NOT NULL "
                    "AND \"测试日期\" <= ?")
                    .arg(Db::quoteIdent(user));
  const bool skipDone = policy.action == Action::Pseudonymise;
  if (skipDone) sql += QStringLiteral(" AND coalesce(\"姓名\", '') <> ?");
  sql += QStringLiteral(" ORDER BY \"ID\"");
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(sql);
  q.addBindValue(latest.toString(Qt::ISODate));
  if (skipDone) q.addBindValue(kPseudonym);
  if (!q.exec()) return failed(error, Db::failureText(db, Db::describe(q.lastError())));
  while (q.next()) {
    const QVariant v = q.value(1);
    const QDate tested = v.metaType() == QMetaType::fromType<QDate>()
                             ? v.toDate()
                             : QDate::fromString(v.toString().left(10), Qt::ISODate);
    if (!isPast(tested, policy.years, today)) continue;
    records->append({q.value(0).toLongLong(), tested, q.value(2).toString(), q.value(3).toString()});
  }
  return true;
}

bool apply(const Policy& policy, const QList<qint64>& ids, Outcome* outcome, QString* error) {
  *outcome = {};
  outcome->action = policy.action;
  outcome->years = policy.years;
  // Only what is past the policy now: a record whose date was corrected since it was listed stays.
  QList<Due> now;
  if (!due(policy, &now, error)) return false;
  QList<qint64> past, chosen;
  for (const Due& d : now) past << d.id;
  for (qint64 id : ids) {
    if (chosen.contains(id) || outcome->notDue.contains(id)) continue;
    (past.contains(id) ? chosen : outcome->notDue) << id;
  }
  if (chosen.isEmpty()) return true;
  if (policy.action == Action::Delete) {
    Erasure::Result erased;
    if (!Erasure::erase(chosen, &erased, error, reasonText(policy, chosen.size()))) return false;
    outcome->done = erased.erased;
    outcome->notDue += erased.missing;
    outcome->bytesCleared = erased.bytesCleared;
    outcome->backups = erased.backups;
    return true;
  }
  QString why;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &why);
  if (!db.isValid() || !db.isOpen()) return failed(error, why);
  if (!pseudonymise(db, policy, chosen, outcome, error)) return false;
  for (qint64 id : chosen)
    if (!outcome->done.contains(id)) outcome->notDue << id;
  return true;
}

QString message(const Outcome& o) {
  const QString notDue =
      o.notDue.isEmpty()
          ? QString()
          : QStringLiteral("\n记录 %1 已不存在或已不在保存期限之外，没有处理。").arg(Erasure::numbers(o.notDue));
  if (o.done.isEmpty()) return QStringLiteral("没有处理任何记录。") + notDue;
  const QString reason = reasonText({o.years, o.action}, o.done.size());
  if (o.action == Action::Delete) return Erasure::message({o.done, {}, o.bytesCleared, o.backups, reason}) + notDue;
  QString text = QStringLiteral("记录 %1 已匿名保存（%2）：%3；分数、性别、测试日期和答案保留。")
                     .arg(Erasure::numbers(o.done), reason, clearedText()) +
                 notDue;
  text +=
      o.bytesCleared
          ? QStringLiteral("\n数据库文件中也已清除原有的内容。")
          : QStringLiteral("\n另一个程序正在使用记录数据库，文件中的残留内容要等它关闭后、下次删除或备份时才能清除。");
  return text + QLatin1Char('\n') + Erasure::backupsText(o.backups);
}

}  // namespace Retention
