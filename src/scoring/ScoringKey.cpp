// Reading tab1 once per factor and turning it into per-item increments.
#include "scoring/ScoringKey.h"

#include "scoring/FactorOrder.h"
#include "store/Database.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

bool ScoringKey::load(const QString& keyDbPath, QString* error) {
  QSqlDatabase db = Db::open(keyDbPath, Db::Kind::Ours, error);
  if (!db.isValid()) return false;
  const QString fileName = QFileInfo(keyDbPath).fileName();
  Rows rows;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.prepare(QStringLiteral("select * from tab1 where type = ?"))) {
    if (error) *error = QStringLiteral("无法读取计分键 %1 / tab1：%2").arg(fileName, q.lastError().text());
    return false;
  }
  const QStringList& types = FactorOrder::typeStrings();
  for (int f = 0; f < FactorOrder::kFactors; ++f) {
    q.addBindValue(types[f]);
    if (!q.exec()) {
      if (error) *error = QStringLiteral("无法读取计分键 %1 / tab1：%2").arg(fileName, q.lastError().text());
      return false;
    }
    const int yes = q.record().indexOf(QStringLiteral("yes"));
    const int no = q.record().indexOf(QStringLiteral("no"));
    if (yes < 0 || no < 0) {
      if (error) *error = QStringLiteral("计分键 %1 的数据表 tab1 缺少 yes 或 no 字段。").arg(fileName);
      return false;
    }
    while (q.next()) rows[f].push_back({q.value(yes).toInt(), q.value(no).toInt()});
  }
  return build(rows, error);
}

bool ScoringKey::build(const Rows& rows, QString* error) {
  auto named = [](int item) { return item >= 1 && item <= kMaxItem; };
  int items = 0;
  for (int f = 0; f < 14; ++f) {
    // Every named item adds at most one point, so a raw score never exceeds this count.
    int points = 0;
    for (const Row& r : rows[f])
      for (int item : {r.yes, r.no})
        if (named(item)) {
          items = std::max(items, item);
          ++points;
        }
    if (points > 32767) {
      if (error) *error = QStringLiteral("计分键中因子 %1 的条目过多，无法计分。").arg(FactorOrder::typeStrings()[f]);
      return false;
    }
  }
  std::vector<Lanes> table(size_t(items) * 3, Lanes{});
  for (int f = 0; f < 14; ++f)
    for (const Row& r : rows[f]) {
      if (named(r.yes)) ++table[size_t(r.yes - 1) * 3 + Answer::Yes].v[f];
      if (named(r.no)) ++table[size_t(r.no - 1) * 3 + Answer::No].v[f];
    }
  rows_ = rows;
  table_ = std::move(table);
  items_ = items;
  return true;
}

Scores ScoringKey::count(const uint8_t* codes, int n) const {
  int16_t acc[16] = {};
  const int limit = std::min(n, items_);
  const Lanes* t = table_.data();
  for (int k = 0; k < limit; ++k) {
    const uint8_t a = codes[k];
    const Lanes& add = t[size_t(k) * 3 + (a <= Answer::No ? a : Answer::None)];
    for (int j = 0; j < 16; ++j) acc[j] = int16_t(acc[j] + add.v[j]);
  }
  Scores raw;
  std::copy(acc, acc + 14, raw.begin());
  return raw;
}
