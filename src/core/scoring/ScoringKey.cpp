// Reading tab1 once per factor and turning it into per-item increments.
#include "core/scoring/ScoringKey.h"

#include "core/base/FactorOrder.h"
#include "core/store/Database.h"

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
    if (error) *error = QStringLiteral("无法读取计分键 %1 / tab1：%2").arg(fileName, Db::describe(q.lastError()));
    return false;
  }
  const QStringList& types = FactorOrder::typeStrings();
  for (int f = 0; f < FactorOrder::kFactors; ++f) {
    q.addBindValue(types[f]);
    if (!q.exec()) {
      if (error) *error = QStringLiteral("无法读取计分键 %1 / tab1：%2").arg(fileName, Db::describe(q.lastError()));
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
  std::array<int, 14> maxRaw{};
  for (int f = 0; f < 14; ++f) {
    // Every named item adds at most one point, so a raw score never exceeds this count.
    int points = 0;
    for (const Row& r : rows[f])
      for (int item : {r.yes, r.no})
        if (named(item)) {
          items = std::max(items, item);
          ++points;
        }
    maxRaw[size_t(f)] = points;
    if (points > 32767) {
      if (error) *error = QStringLiteral("计分键中因子 %1 的条目过多，无法计分。").arg(FactorOrder::typeStrings()[f]);
      return false;
    }
  }
  std::vector<WideLanes> wide(size_t(items) * 3, WideLanes{});
  for (int f = 0; f < 14; ++f)
    for (const Row& r : rows[f]) {
      if (named(r.yes)) ++wide[size_t(r.yes - 1) * 3 + Answer::Yes].v[f];
      if (named(r.no)) ++wide[size_t(r.no - 1) * 3 + Answer::No].v[f];
    }
  int largest = 1;
  for (const WideLanes& w : wide)
    for (int16_t v : w.v) largest = std::max<int>(largest, v);
  rows_ = rows;
  items_ = items;
  maxRaw_ = maxRaw;
  if (2 * largest > 255) {
    pairs_.clear();
    wide_ = std::move(wide);
  } else {
    const int pairCount = (items + 1) / 2;
    std::vector<Lanes> pairs(size_t(pairCount) * 9, Lanes{});
    for (int p = 0; p < pairCount; ++p)
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
          Lanes& sum = pairs[size_t(p) * 9 + size_t(a * 3 + b)];
          const WideLanes& x = wide[size_t(2 * p) * 3 + size_t(a)];
          const WideLanes* y = 2 * p + 1 < items ? &wide[size_t(2 * p + 1) * 3 + size_t(b)] : nullptr;
          for (int j = 0; j < 16; ++j) sum.v[j] = uint8_t(x.v[j] + (y ? y->v[j] : 0));
        }
    pairs_ = std::move(pairs);
    wide_.clear();
    block_ = 255 / (2 * largest);
  }
  return true;
}

Scores ScoringKey::count(const uint8_t* codes, int n) const {
  int16_t acc[16] = {};
  auto at = [codes](int k) { return size_t(k) * 3 + (codes[k] <= Answer::No ? codes[k] : Answer::None); };
  const int limit = std::min(n, items_);
  if (!wide_.empty()) {
    for (int k = 0; k < limit; ++k) {
      const WideLanes& add = wide_[at(k)];
      for (int j = 0; j < 16; ++j) acc[j] = int16_t(acc[j] + add.v[j]);
    }
  } else {
    auto code = [codes](int k) { return codes[k] <= Answer::No ? codes[k] : Answer::None; };
    const Lanes* pairs = pairs_.data();
    const int whole = limit / 2;
    for (int p = 0; p < whole;) {
      uint8_t sum[16] = {};
      for (const int end = std::min(whole, p + block_); p < end; ++p) {
        const Lanes& add = pairs[size_t(p) * 9 + size_t(code(2 * p) * 3 + code(2 * p + 1))];
        for (int j = 0; j < 16; ++j) sum[j] = uint8_t(sum[j] + add.v[j]);
      }
      for (int j = 0; j < 16; ++j) acc[j] = int16_t(acc[j] + sum[j]);
    }
    if (limit % 2) {
      const Lanes& add = pairs[size_t(whole) * 9 + size_t(code(limit - 1) * 3)];
      for (int j = 0; j < 16; ++j) acc[j] = int16_t(acc[j] + add.v[j]);
    }
  }
  Scores raw;
  std::copy(acc, acc + 14, raw.begin());
  return raw;
}
