// Means and standard deviations of the stored raw scores, read from `user` in one pass.
#include "core/stats/StatsTable.h"

#include "core/scoring/Scoring.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include "core/store/RowReader.h"

#include <QFileInfo>
#include <charconv>
#include <cmath>
#include <optional>

namespace Stats {

float SampleMean(std::span<const int16_t> items) {
  // 64 bits where a 32-bit sum could overflow on a large archive; below 2^31 the two agree exactly.
  int64_t sum = 0;
  for (int16_t x : items) sum += x;
  return static_cast<float>(static_cast<double>(sum) / static_cast<double>(items.size()));
}

float SampleSD(std::span<const int16_t> items, float mean, bool* tooFew) {
  if (items.size() < 2) {
    if (tooFew) *tooFew = true;
    return 0.0f;
  }
  const double m = mean;
  double acc = 0.0;
  for (int16_t x : items) {
    const double d = double(x) - m;
    acc += d * d;
  }
  return static_cast<float>(std::sqrt(acc / double(items.size() - 1)));
}

QString numberText(float value) {
  if (value == 0.0f) return QStringLiteral("0");
  if (!std::isfinite(value)) return QString::number(double(value));
  // Scientific form with 7 significant digits, "d.dddddde±x", then the point put in its place.
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, double(value), std::chars_format::scientific, 6);
  const std::string_view s(buf, res.ptr);
  const bool negative = s.front() == '-';
  const std::string_view body = negative ? s.substr(1) : s;
  const size_t e = body.find('e');
  std::string digits;
  for (char c : body.substr(0, e))
    if (c != '.') digits += c;
  int exponent = 0;
  std::from_chars(body.data() + e + 1 + (body[e + 1] == '+' ? 1 : 0), body.data() + body.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  if (exponent < 0) {
    out += "0.";
    out.append(size_t(-exponent - 1), '0');
    out += digits;
  } else {
    const size_t whole = size_t(exponent) + 1;
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
    } else {
      out += digits.substr(0, whole);
      out += '.';
      out += digits.substr(whole);
    }
  }
  return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

float readBack(const QString& text) { return static_cast<float>(text.toDouble()); }

Table fromLists(int count, const std::array<QList<int16_t>, FactorOrder::kFactors>& lists) {
  Table t;
  t.count = count;
  if (count == 0) return t;
  for (int k = 0; k < FactorOrder::kFactors; ++k) {
    const std::span<const int16_t> items(lists[k].constData(), size_t(lists[k].size()));
    if (items.empty()) continue;
    t.mean[k] = numberText(SampleMean(items));
    // The deviation is taken about the mean as its cell shows it.
    t.sd[k] = numberText(SampleSD(items, readBack(t.mean[k]), &t.tooFewForSD));
  }
  return t;
}

float sdFromSums(qint64 n, qint64 sum, qint64 squares, float mean, bool* tooFew) {
  if (n < 2) {
    if (tooFew) *tooFew = true;
    return 0.0f;
  }
  // The mean is M / 2^k exactly. Σ(x − m)² = C / n + D² / (n · 4^k), with C = nΣx² − (Σx)² and
  // D = nM − 2^k Σx whole numbers: both parts exact before the one division each.
  using Int = __int128;
  int exponent = 0;
  const double fraction = std::frexp(double(mean), &exponent);
  Int m = Int(std::ldexp(fraction, 24));
  int k = 24 - exponent;
  if (k < 0) {
    m <<= -k;
    k = 0;
  }
  while (k > 0 && (m & 1) == 0) {
    m >>= 1;
    --k;
  }
  const Int c = Int(n) * squares - Int(sum) * sum;
  long double acc = static_cast<long double>(c) / static_cast<long double>(n);
  if (k <= 60) {
    const Int d = Int(n) * m - (Int(sum) << k);
    acc += std::ldexp(static_cast<long double>(d) * static_cast<long double>(d) / static_cast<long double>(n), -2 * k);
  } else {
    const long double diff = static_cast<long double>(mean) - static_cast<long double>(sum) / n;
    acc += diff * diff * n;
  }
  return static_cast<float>(std::sqrt(static_cast<double>(acc) / double(n - 1)));
}

Table fromSums(const Aggregates::Sums& sums) {
  Table t;
  t.count = int(sums.records);
  if (t.count == 0) return t;
  for (int k = 0; k < FactorOrder::kFactors; ++k) {
    const qint64 n = sums.values[k];
    if (n == 0) continue;
    t.mean[k] = numberText(static_cast<float>(static_cast<double>(sums.sum[k]) / static_cast<double>(n)));
    t.sd[k] = numberText(sdFromSums(n, sums.sum[k], sums.squares[k], readBack(t.mean[k]), &t.tooFewForSD));
  }
  return t;
}

namespace {
// A stored raw score as a 16-bit whole number (a fraction rounded to the nearest, ties to even);
// nothing for a null or a value that is no such number.
std::optional<int16_t> rawScore(const Rows::Row& row, int column) {
  const std::optional<double> value = row.number(column);
  return value ? Scoring::RoundToInt16(*value) : std::nullopt;
}
}  // namespace

namespace {
// The records database with `user` and its score columns; false with the message otherwise.
bool openRecords(QSqlDatabase* db, QString* table, QString* error) {
  const QString path = DataFolder::recordsDb();
  const QString fileName = QFileInfo(path).fileName();
  *db = Db::open(path, Db::Kind::Ours, error);
  if (!db->isValid()) return false;
  *table = Db::findTable(*db, QStringLiteral("User"));
  if (table->isEmpty()) {
    if (error) *error = QStringLiteral("数据库文件 %1 中缺少数据表 user。").arg(fileName);
    return false;
  }
  const QStringList present = Db::columnNames(*db, *table);
  for (const QString& f : FactorOrder::typeStrings()) {
    if (!present.contains(f, Qt::CaseInsensitive)) {
      if (error) *error = QStringLiteral("数据库文件 %1 的数据表 user 中缺少字段 %2。").arg(fileName, f);
      return false;
    }
  }
  return true;
}
}  // namespace

bool compute(Table* table, QString* error) {
  *table = Table();
  QSqlDatabase db;
  QString name;
  if (!openRecords(&db, &name, error)) return false;
  if (!Aggregates::present(db)) return computeByScan(table, error);
  Aggregates::Sums sums;
  if (!Aggregates::read(db, &sums, error)) {
    if (error) *error = QStringLiteral("读取统计汇总失败：%1").arg(*error);
    return false;
  }
  *table = fromSums(sums);
  return true;
}

bool computeByScan(Table* table, QString* error) {
  *table = Table();
  QSqlDatabase db;
  QString name;
  if (!openRecords(&db, &name, error)) return false;
  // Every sum runs in serial-number order, the stored order of the files, so that the cells of the
  // two stores agree to the last digit.
  std::array<QList<int16_t>, FactorOrder::kFactors> lists;
  int count = 0;
  const bool read = Rows::read(
      db, FactorOrder::typeStrings(), {},
      [&](const Rows::Row& row) {
        ++count;
        for (int k = 0; k < FactorOrder::kFactors; ++k)
          if (const auto x = rawScore(row, k)) lists[k].append(*x);
      },
      error);
  if (!read) return false;
  *table = fromLists(count, lists);
  return true;
}

QString cornerText() { return QStringLiteral("美国T分"); }

QStringList columnHeadings() { return {cornerText(), QStringLiteral(" 样本均数 "), QStringLiteral(" 标准差 ")}; }

QString rowLabel(int factor) { return FactorOrder::typeStrings().at(factor) + QStringLiteral("因子"); }

QString countText(int count) { return QString::number(count) + QStringLiteral("例"); }

QList<QStringList> cells(const Table& table) {
  QList<QStringList> out{columnHeadings()};
  for (int k = 0; k < FactorOrder::kFactors; ++k) out.append({rowLabel(k), table.mean[k], table.sd[k]});
  return out;
}

}  // namespace Stats
