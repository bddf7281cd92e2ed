// Two tables of our own in testdb.db: the sets and their 14 rows each.
#include "core/records/LocalNormSets.h"

#include "core/base/FactorOrder.h"
#include "core/base/Settings.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>

namespace LocalNorms {
namespace {
QSqlDatabase database(QString* error) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, error);
  if (!db.isValid()) return db;
  QSqlQuery q(db);
  for (const QString& create : Schema::localNormTablesSql(Db::isServer(db))) q.exec(create);
  return db;
}

bool fail(QString* error, const QString& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool save(const Set& set, QString* error) {
  QSqlDatabase db = database(error);
  if (!db.isValid()) return false;
  QSqlQuery q(db);
  auto abort = [&](const QString& why) {
    db.rollback();
    return fail(error, why);
  };
  if (QSqlError why; !Db::begin(db, &why)) return fail(error, QStringLiteral("无法保存本地常模：%1").arg(Db::describe(why)));
  q.prepare(QStringLiteral("SELECT count(*) FROM \"mmpi_local_norm_set\" WHERE \"name\" = ?"));
  q.addBindValue(set.name);
  if (!q.exec() || !q.next()) return abort(QStringLiteral("无法保存本地常模。\n%1").arg(q.lastError().text()));
  if (q.value(0).toInt() > 0) return abort(QStringLiteral("已有名为“%1”的本地常模，请换一个名称。").arg(set.name));
  // The server numbers the set's position itself, after every set stored before.
  q.prepare(QStringLiteral(
      "INSERT INTO \"mmpi_local_norm_set\" (\"name\", \"definition\", \"created\", \"male\", \"female\") "
      "VALUES (?, ?, ?, ?, ?)"));
  for (const QVariant& v :
       {QVariant(set.name), QVariant(set.definition), QVariant(set.created), QVariant(set.male), QVariant(set.female)})
    q.addBindValue(v);
  if (!q.exec()) return abort(QStringLiteral("无法保存本地常模。\n%1").arg(q.lastError().text()));
  q.prepare(QStringLiteral("INSERT INTO \"mmpi_local_norm_row\" VALUES (?, ?, ?, ?, ?, ?)"));
  for (int f = 0; f < FactorOrder::kFactors; ++f) {
    const NormRow& r = set.norms[f];
    for (const QVariant& v : {QVariant(set.name), QVariant(f), QVariant(double(r.m_female)),
                              QVariant(double(r.sd_female)), QVariant(double(r.m_male)), QVariant(double(r.sd_male))})
      q.addBindValue(v);
    if (!q.exec()) return abort(QStringLiteral("无法保存本地常模。\n%1").arg(q.lastError().text()));
  }
  if (!db.commit()) return abort(QStringLiteral("无法保存本地常模。\n%1").arg(db.lastError().text()));
  return true;
}

bool list(QList<Set>* sets, QString* error) {
  sets->clear();
  QSqlDatabase db = database(error);
  if (!db.isValid()) return false;
  QSqlQuery q(db), rows(db);
  // Stored order: the file's rowid, or the server's position column.
  if (!q.exec(QStringLiteral("SELECT \"name\", \"definition\", \"created\", \"male\", \"female\" FROM "
                             "\"mmpi_local_norm_set\" ORDER BY %1")
                  .arg(Db::rowKey(db, QStringLiteral("mmpi_local_norm_set")))))
    return fail(error, QStringLiteral("无法读取本地常模。\n%1").arg(q.lastError().text()));
  rows.prepare(
      QStringLiteral("SELECT \"factor\", \"m_female\", \"sd_female\", \"m_male\", \"sd_male\" FROM "
                     "\"mmpi_local_norm_row\" WHERE \"name\" = ? ORDER BY \"factor\""));
  while (q.next()) {
    Set s;
    s.name = q.value(0).toString();
    s.definition = q.value(1).toString();
    s.created = q.value(2).toString();
    s.male = q.value(3).toInt();
    s.female = q.value(4).toInt();
    rows.addBindValue(s.name);
    if (!rows.exec()) return fail(error, QStringLiteral("无法读取本地常模。\n%1").arg(rows.lastError().text()));
    int read = 0;
    while (rows.next()) {
      const int f = rows.value(0).toInt();
      if (f < 0 || f >= FactorOrder::kFactors) continue;
      s.norms[f] = {rows.value(1).toFloat(), rows.value(2).toFloat(), rows.value(3).toFloat(), rows.value(4).toFloat()};
      ++read;
    }
    if (read != FactorOrder::kFactors)
      return fail(
          error,
          QStringLiteral("本地常模“%1”不完整（%2 行，应有 %3 行）。").arg(s.name).arg(read).arg(FactorOrder::kFactors));
    sets->append(s);
  }
  return true;
}

std::optional<Set> find(const QString& name) {
  QList<Set> sets;
  if (!list(&sets, nullptr)) return std::nullopt;
  for (const Set& s : sets)
    if (s.name == name) return s;
  return std::nullopt;
}

bool remove(const QString& name, QString* error) {
  QSqlDatabase db = database(error);
  if (!db.isValid()) return false;
  QSqlQuery q(db);
  if (QSqlError why; !Db::begin(db, &why)) return fail(error, QStringLiteral("无法删除本地常模：%1").arg(Db::describe(why)));
  for (const char* table : {"mmpi_local_norm_row", "mmpi_local_norm_set"}) {
    q.prepare(QStringLiteral("DELETE FROM \"%1\" WHERE \"name\" = ?").arg(QLatin1String(table)));
    q.addBindValue(name);
    if (!q.exec()) {
      db.rollback();
      return fail(error, QStringLiteral("无法删除本地常模。\n%1").arg(q.lastError().text()));
    }
  }
  if (!db.commit()) {
    db.rollback();
    return fail(error, QStringLiteral("无法删除本地常模。\n%1").arg(db.lastError().text()));
  }
  if (chosen() == name) choose(QString());
  return true;
}

QString chosen() { return Settings::text(Settings::Key::LocalNormSet); }
void choose(const QString& name) { Settings::setText(Settings::Key::LocalNormSet, name); }

std::optional<LocalT> localT(const Scores& raw, const QString& sex) {
  const QString name = chosen();
  if (name.isEmpty()) return std::nullopt;
  LocalT out;
  out.setName = name;
  const std::optional<Set> set = find(name);
  const Scoring::Sex s = Scoring::sexOf(sex);
  if (!set) {
    out.missing = QStringLiteral("本地常模“%1”已不存在，请在团体分析中另选。").arg(name);
  } else if (s == Scoring::Sex::Other) {
    out.missing = QStringLiteral("性别不是“男”或“女”，无本地T分。");
  } else if ((s == Scoring::Sex::Male && !set->male) || (s == Scoring::Sex::Female && !set->female)) {
    out.missing = QStringLiteral("本地常模“%1”没有%2性的常模。").arg(name, sex);
  } else {
    Scores t{};
    Scores unused{};
    const Scoring::TFault fault = Scoring::tScoresFromNorms(s, raw, set->norms, set->norms, t, unused);
    if (fault)
      out.missing = fault.message();
    else
      out.t = t;
  }
  return out;
}

}  // namespace LocalNorms
