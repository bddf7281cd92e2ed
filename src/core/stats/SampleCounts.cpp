// Three count queries over `user`.
#include "core/stats/SampleCounts.h"

#include "core/store/Aggregates.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace Stats {

bool countSample(SampleCounts* counts, QString* error) {
  *counts = SampleCounts();
  const QString path = DataFolder::recordsDb();
  QSqlDatabase db = Db::open(path, Db::Kind::Ours, error);
  if (!db.isValid()) return false;
  const QString table = Db::findTable(db, QStringLiteral("user"));
  if (table.isEmpty()) {
    if (error) *error = QStringLiteral("数据库文件 %1 中缺少数据表 user。").arg(QFileInfo(path).fileName());
    return false;
  }
  if (Aggregates::present(db)) {
    Aggregates::Sums sums;
    if (!Aggregates::read(db, &sums, error)) {
      if (error) *error = QStringLiteral("统计记录数失败：%1").arg(*error);
      return false;
    }
    *counts = SampleCounts{sums.records, sums.men, sums.women};
    return true;
  }
  const QString from = Db::quoteIdent(table);
  auto count = [&](const QString& sql, const QVariantList& values, qint64* out) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec() || !q.next()) {
      if (error) *error = QStringLiteral("统计记录数失败：%1").arg(Db::describe(q.lastError()));
      return false;
    }
    *out = q.value(0).toLongLong();
    return true;
  };
  return count(QStringLiteral("SELECT count(*) AS mz1 FROM %1").arg(from), {}, &counts->total) &&
         count(QStringLiteral("SELECT count(*) AS mnan1 FROM %1 WHERE \"性别\" = ?").arg(from), {QStringLiteral("男")},
               &counts->men) &&
         count(QStringLiteral("SELECT count(*) AS mnu1 FROM %1 WHERE \"性别\" = ?").arg(from), {QStringLiteral("女")},
               &counts->women);
}

}  // namespace Stats
