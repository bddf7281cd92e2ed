// Retention: the policy in the settings, the records past it, their deletion or pseudonymisation.
#include "core/rights/Retention.h"

#include "core/audit/Audit.h"
#include "core/base/Clock.h"
#include "core/base/PersonalFields.h"
#include "core/base/Settings.h"
#include "core/groups/GroupSummary.h"
#include "core/records/StoredConsent.h"
#include "core/rights/Erasure.h"
#include "core/session/PersonalData.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <optional>

namespace Retention {
namespace {
const QString kRecords = QStringLiteral("user");
using Schema::kSittingPlaces;

bool failed(QString* error, const QString& why) {
  if (error) *error = why;
  return false;
}

// What pseudonymising does to each of the nine fields (entry order).
enum class Fate {
  Kept,          // sex, test date
  Cleared,       // what names or describes the person in their own words
  Band,          // the age: one age for its band of the group report
  KeptIfListed,  // a choice of the window's list stays; any other text was typed freely and goes
};
constexpr std::array<Fate, PersonalFields::kCount> kFates{Fate::Cleared,      Fate::Kept,         Fate::Band,
                                                          Fate::KeptIfListed, Fate::Cleared,      Fate::Cleared,
                                                          Fate::Kept,         Fate::KeptIfListed, Fate::Cleared};

constexpr int kAgeField = 2;  // 年龄
static_assert(kFates[kAgeField] == Fate::Band);

// The age a pseudonymised record keeps: one age for each band of the group report, so that its
// tables count the record where they did (the first age of the band; 17 for the band under 18).
// Nothing for an age not given, which stays as it is.
std::optional<int> bandAge(const QVariant& stored) {
  static const QHash<QString, int> kept = [] {
    QHash<QString, int> first, last;
    for (int age = 150; age >= 1; --age) first[Groups::ageBandOf(age)] = age;
    for (int age = 1; age <= 150; ++age) last[Groups::ageBandOf(age)] = age;
    const QString youngest = Groups::ageBandOf(1);
    first[youngest] = last[youngest];
    return first;
  }();
  if (stored.isNull()) return std::nullopt;
  bool ok = false;
  const double age = stored.toDouble(&ok);
  if (!ok || !(age > 0)) return std::nullopt;
  return kept.value(Groups::ageBandOf(age));
}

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
  return QStringLiteral("%1和列表以外的%2已清除，年龄改为所在年龄段的代表年龄，监护人姓名和关系及更正资料的记录已清除")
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

// The records a pseudonymising policy still has to look at: those not pseudonymised yet (a record
// without a name is one of them). The marker is this program's constant, quoted as a literal.
QString notPseudonymised(const QSqlDatabase& db) {
  return QStringLiteral("\"姓名\" %1 '%2'")
      .arg(Db::isServer(db) ? QStringLiteral("IS DISTINCT FROM") : QStringLiteral("IS NOT"), kPseudonym);
}

// The test dates of the records not yet pseudonymised: once most of a large archive is, the records
// past the policy at each start are found without reading those.
bool makeIndex(QSqlDatabase& db, QString* error) {
  QSqlQuery q(db);
  if (q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS \"user_retention\" ON %1 (\"测试日期\") WHERE %2")
                 .arg(Db::quoteIdent(Db::findTable(db, kRecords)), notPseudonymised(db))))
    return true;
  return failed(error, Db::describe(q.lastError()));
}

bool pseudonymise(QSqlDatabase& db, const Policy& policy, const QList<qint64>& ids, Outcome* outcome, QString* error) {
  const QString notDone = QStringLiteral("记录没有匿名保存：");
  const QString user = Db::findTable(db, kRecords);
  if (user.isEmpty()) return failed(error, notDone + QStringLiteral("记录数据库中找不到数据表 user。"));
  const bool server = Db::isServer(db);
  const bool withConsent = !Db::findTable(db, StoredConsent::kTable).isEmpty();
  const bool withPaper = !Db::findTable(db, Schema::kPaperSheets).isEmpty();
  const bool withPlaces = !Db::findTable(db, kSittingPlaces).isEmpty();
  const bool withCorrections = !Db::findTable(db, Schema::kCorrectionsTable).isEmpty();
  // One statement a table for each batch of records: the new values are worked out by the store.
  QStringList sets;
  QVariantList setValues;
  for (int i = 0; i < PersonalFields::kCount; ++i) {
    const QString c = Db::quoteIdent(PersonalFields::column(i));
    switch (kFates[i]) {
      case Fate::Kept:
        break;
      case Fate::Cleared:
        sets << c + QStringLiteral(" = ?");
        setValues << (i == 0 ? kPseudonym : QStringLiteral(""));
        break;
      case Fate::Band:  // below, by the group report's bands
        break;
      case Fate::KeptIfListed: {
        const QStringList choices = choicesOf(i);
        sets << QStringLiteral("%1 = CASE WHEN trim(%1) IN (%2) THEN trim(%1) ELSE '' END")
                    .arg(c, QStringList(choices.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        for (const QString& choice : choices) setValues << choice;
        break;
      }
    }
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
        // The next starts find what is left without reading what this makes (a policy kept in a
        // settings file, or a store restored from a backup, may not have the index yet).
        if (!makeIndex(db, &why)) return false;
        const auto run = [&](const QString& sql, const QVariantList& first, const QList<qint64>& batch, QSqlQuery* q) {
          q->setForwardOnly(true);
          if (!q->prepare(sql)) return false;
          int n = 0;
          for (const QVariant& v : first) q->bindValue(n++, v);
          for (qint64 id : batch) q->bindValue(n++, id);
          return q->exec();
        };
        constexpr qsizetype kBatch = 500;
        for (qsizetype from = 0; from < ids.size(); from += kBatch) {
          const QList<qint64> batch = ids.mid(from, kBatch);
          const QString in = QStringList(batch.size(), QStringLiteral("?")).join(QStringLiteral(", "));
          QSqlQuery q(db);
          // Those still stored (a record deleted meanwhile is passed over), and their ages.
          if (!run(QStringLiteral("SELECT \"ID\", %1 FROM %2 WHERE \"ID\" IN (%3)")
                       .arg(Db::quoteIdent(PersonalFields::column(kAgeField)), Db::quoteIdent(user), in),
                   {}, batch, &q))
            return why = Db::failureText(db, Db::describe(q.lastError())), false;
          QSet<qint64> present;
          QMap<int, QList<qint64>> banded;  // the age each band keeps: its records
          while (q.next()) {
            present << q.value(0).toLongLong();
            if (const std::optional<int> age = bandAge(q.value(1))) banded[*age] << q.value(0).toLongLong();
          }
          q.finish();
          for (auto band = banded.cbegin(); band != banded.cend(); ++band) {
            QSqlQuery w(db);
            if (!run(QStringLiteral("UPDATE %1 SET %2 = ? WHERE \"ID\" IN (%3)")
                         .arg(Db::quoteIdent(user), Db::quoteIdent(PersonalFields::column(kAgeField)),
                              QStringList(band.value().size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                     {double(band.key())}, band.value(), &w))
              return why = Db::failureText(db, Db::describe(w.lastError())), false;
          }
          QStringList statements{QStringLiteral("UPDATE %1 SET %2 WHERE \"ID\" IN (%3)")
                                     .arg(Db::quoteIdent(user), sets.join(QStringLiteral(", ")), in)};
          if (withConsent)
            statements << QStringLiteral(
                              "UPDATE %1 SET \"guardian_name\" = '', \"guardian_relation\" = '' WHERE \"ID\" IN (%2)")
                              .arg(Db::quoteIdent(StoredConsent::kTable), in);
          if (withPaper)
            statements << QStringLiteral("UPDATE %1 SET %2 WHERE \"record\" IN (%3)")
                              .arg(Db::quoteIdent(Schema::kPaperSheets), copiedCleared().join(QStringLiteral(", ")),
                                   in);
          if (withPlaces)
            statements << QStringLiteral("UPDATE %1 SET \"device\" = NULL, %2 WHERE \"record\" IN (%3)")
                              .arg(Db::quoteIdent(kSittingPlaces), copiedCleared().join(QStringLiteral(", ")), in);
          // A correction keeps the old and new particulars and a reason that may name the person.
          if (withCorrections)
            statements << QStringLiteral("DELETE FROM %1 WHERE \"ID\" IN (%2)")
                              .arg(Db::quoteIdent(Schema::kCorrectionsTable), in);
          for (qsizetype k = 0; k < statements.size(); ++k) {
            QSqlQuery w(db);
            if (!run(statements[k], k == 0 ? setValues : QVariantList(), batch, &w))
              return why = Db::failureText(db, Db::describe(w.lastError())), false;
          }
          for (qint64 id : batch)  // each once: apply passes every number once
            if (present.contains(id)) done << id;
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
    outcome->server = server;
    outcome->bytesCleared = Erasure::clearBytes(db, &outcome->bytesLeft);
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
        return (!p.on() || p.action != Action::Pseudonymise || makeIndex(db, &why)) &&
               Schema::setMeta(db, yearsKey(), p.on() ? QString::number(p.years) : QStringLiteral(""), &why) &&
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

namespace {
// What every query of the records past the policy shares: the condition on `user` and its values.
// Exactly the test dates past it (isPast), as one range the date index answers.
struct PastQuery {
  QSqlDatabase db;
  QString table, where;
  QVariantList values;
};

bool pastQuery(const Policy& policy, PastQuery* p, QString* error) {
  QString why;
  p->db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &why);
  if (!p->db.isValid() || !p->db.isOpen()) return failed(error, why);
  p->table = Db::quoteIdent(Db::findTable(p->db, kRecords));
  if (p->table == Db::quoteIdent(QString())) return failed(error, QStringLiteral("记录数据库中找不到数据表 user。"));
  const QDate today = Clock::today();
  // A date N years before today is past the policy too when its last day kept is before today (a test
  // on 28 February, N years before a 29 February); the dates before it always are.
  QDate latest = today.addYears(-policy.years);
  if (!isPast(latest, policy.years, today)) latest = latest.addDays(-1);
  p->where = QStringLiteral("\"测试日期\" IS NOT NULL AND \"测试日期\" <= ?");
  p->values = {latest.toString(Qt::ISODate)};
  // Written out, not bound: the store then reads only the records not yet pseudonymised, through the
  // partial index made with the policy.
  if (policy.action == Action::Pseudonymise) p->where += QStringLiteral(" AND ") + notPseudonymised(p->db);
  return true;
}

bool runPast(PastQuery& p, QSqlQuery* q, const QString& sql, QString* error) {
  q->setForwardOnly(true);
  q->prepare(sql);
  for (const QVariant& v : p.values) q->addBindValue(v);
  if (q->exec()) return true;
  return failed(error, Db::failureText(p.db, Db::describe(q->lastError())));
}

// The numbers of every record past the policy, in order.
bool pastIds(const Policy& policy, QList<qint64>* ids, QString* error) {
  ids->clear();
  if (!policy.on()) return true;
  PastQuery p;
  if (!pastQuery(policy, &p, error)) return false;
  QSqlQuery q(p.db);
  if (!runPast(p, &q, QStringLiteral("SELECT \"ID\" FROM %1 WHERE %2 ORDER BY \"ID\"").arg(p.table, p.where), error))
    return false;
  while (q.next()) ids->append(q.value(0).toLongLong());
  return true;
}
}  // namespace

bool due(const Policy& policy, QList<Due>* records, QString* error, int limit, qint64* total) {
  records->clear();
  if (total) *total = 0;
  if (!policy.on()) return true;
  PastQuery p;
  if (!pastQuery(policy, &p, error)) return false;
  QSqlQuery q(p.db);
  if (!runPast(p, &q,
               QStringLiteral(
                   "SELECT \"ID\", \"测试日期\", \"姓名\", \"性别\" FROM %1 WHERE %2 ORDER BY \"测试日期\", \"ID\"%3")
                   .arg(p.table, p.where, limit > 0 ? QStringLiteral(" LIMIT %1").arg(limit) : QString()),
               error))
    return false;
  while (q.next()) {
    const QVariant v = q.value(1);
    const QDate tested = v.metaType() == QMetaType::fromType<QDate>()
                             ? v.toDate()
                             : QDate::fromString(v.toString().left(10), Qt::ISODate);
    records->append({q.value(0).toLongLong(), tested, q.value(2).toString(), q.value(3).toString()});
  }
  q.finish();
  if (!total) return true;
  if (limit <= 0 || records->size() < limit) {
    *total = records->size();
    return true;
  }
  QSqlQuery count(p.db);
  if (!runPast(p, &count, QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(p.table, p.where), error) ||
      !count.next())
    return failed(error, Db::failureText(p.db, Db::describe(count.lastError())));
  *total = count.value(0).toLongLong();
  return true;
}

bool applyAll(const Policy& policy, Outcome* outcome, QString* error) {
  QList<qint64> ids;
  if (!pastIds(policy, &ids, error)) return false;
  return apply(policy, ids, outcome, error);
}

bool apply(const Policy& policy, const QList<qint64>& ids, Outcome* outcome, QString* error) {
  *outcome = {};
  outcome->action = policy.action;
  outcome->years = policy.years;
  // Only what is past the policy now: a record whose date was corrected since it was listed stays.
  QList<qint64> now;
  if (!pastIds(policy, &now, error)) return false;
  // Sets, not lists: a first policy may find most of a large archive past it.
  const QSet<qint64> past(now.cbegin(), now.cend());
  QSet<qint64> seen;
  QList<qint64> chosen;
  for (qint64 id : ids) {
    if (seen.contains(id)) continue;
    seen << id;
    (past.contains(id) ? chosen : outcome->notDue) << id;
  }
  if (chosen.isEmpty()) return true;
  if (policy.action == Action::Delete) {
    Erasure::Result erased;
    if (!Erasure::erase(chosen, &erased, error, reasonText(policy, chosen.size()))) return false;
    outcome->done = erased.erased;
    outcome->notDue += erased.missing;
    outcome->bytesCleared = erased.bytesCleared;
    outcome->server = erased.server;
    outcome->bytesLeft = erased.bytesLeft;
    outcome->backups = erased.backups;
    return true;
  }
  QString why;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &why);
  if (!db.isValid() || !db.isOpen()) return failed(error, why);
  if (!pseudonymise(db, policy, chosen, outcome, error)) return false;
  const QSet<qint64> done(outcome->done.cbegin(), outcome->done.cend());
  for (qint64 id : chosen)
    if (!done.contains(id)) outcome->notDue << id;
  return true;
}

QString message(const Outcome& o) {
  const QString notDue =
      o.notDue.isEmpty()
          ? QString()
          : QStringLiteral("\n记录 %1 已不存在或已不在保存期限之外，没有处理。").arg(Erasure::numbers(o.notDue));
  if (o.done.isEmpty()) return QStringLiteral("没有处理任何记录。") + notDue;
  const QString reason = reasonText({o.years, o.action}, o.done.size());
  if (o.action == Action::Delete) {
    Erasure::Result r;
    r.erased = o.done;
    r.bytesCleared = o.bytesCleared;
    r.backups = o.backups;
    r.reason = reason;
    r.server = o.server;
    r.bytesLeft = o.bytesLeft;
    return Erasure::message(r) + notDue;
  }
  QString text = QStringLiteral("记录 %1 已匿名保存（%2）：%3；分数、性别、测试日期和答案保留。")
                     .arg(Erasure::numbers(o.done), reason, clearedText()) +
                 notDue;
  if (o.server)
    text +=
        o.bytesCleared
            ? QStringLiteral("\n数据库服务器上这些记录所在的数据表也已清理（VACUUM），不再留有原来的个人资料。")
            : QStringLiteral("\n数据库服务器上这些记录所在的数据表没有清理（%1），请服务器的管理员对它们执行 VACUUM。")
                  .arg(o.bytesLeft);
  else
    text += o.bytesCleared ? QStringLiteral("\n数据库文件中也已清除原来的个人资料。")
                           : QStringLiteral(
                                 "\n数据库文件中还留有原来的个人资料（%1）：等所有使用记录数据库的程序关闭后，"
                                 "或下次删除记录时，才会清除。")
                                 .arg(o.bytesLeft);
  return text + QLatin1Char('\n') + Erasure::backupsText(o.backups);
}

}  // namespace Retention
