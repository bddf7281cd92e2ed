// Reading tab1 once per factor and turning it into bit masks per factor.
#include "core/scoring/ScoringKey.h"

#include "core/base/FactorOrder.h"
#include "core/scoring/Processor.h"
#include "core/store/Database.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {
constexpr int kFactors = FactorOrder::kFactors;

// The sums of popcounts for every factor over `words` words of the sheet's masks; the key's masks laid
// out as ScoringKey keeps them, `stride` words each. Words is a constant (Fixed > 0) for the common
// sizes so the loop unrolls.
template <int Fixed>
[[gnu::always_inline]] inline void countPlanes(const uint64_t* masks, int planes, int stride, int words,
                                               const uint64_t* yes, const uint64_t* no, int32_t* acc) {
  if constexpr (Fixed > 0) stride = words = Fixed;
  for (int p = 0; p < planes; ++p)
    for (int f = 0; f < kFactors; ++f) {
      const uint64_t* ky = masks + (size_t(p) * kFactors + size_t(f)) * 2 * size_t(stride);
      const uint64_t* kn = ky + stride;
      int32_t sum = 0;
#pragma GCC unroll 8
      for (int w = 0; w < words; ++w) sum += __builtin_popcountll(yes[w] & ky[w]) + __builtin_popcountll(no[w] & kn[w]);
      acc[f] += sum << p;
    }
}

// Each size in a copy for any processor and, on x86-64, one that uses its popcount instruction.
template <int Fixed>
void countAny(const uint64_t* masks, int planes, int stride, int words, const uint64_t* yes, const uint64_t* no,
              int32_t* acc) {
  countPlanes<Fixed>(masks, planes, stride, words, yes, no, acc);
}
#if defined(__x86_64__) && defined(__GNUC__)
#define MMPI_X86_KERNELS 1
// GCC 12's AVX-512 headers trip this warning on their own undefined-vector helpers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <int Fixed>
[[gnu::target("popcnt")]] void countPopcnt(const uint64_t* masks, int planes, int stride, int words,
                                           const uint64_t* yes, const uint64_t* no, int32_t* acc) {
  countPlanes<Fixed>(masks, planes, stride, words, yes, no, acc);
}

// Seven words, the size of a 399-item key, fit one 512-bit register. An item is never answered both
// 是 and 否, so a factor's hits are (是 & its 是 items) | (否 & its 否 items) and one popcount counts
// them. Six factors' counts (at most 448 each) share a 64-bit lane, ten bits apart, so three
// additions across the register give all fourteen.
[[gnu::target("avx512f,avx512vpopcntdq")]] void countAvx512(const uint64_t* masks, int planes, int, int,
                                                            const uint64_t* yes, const uint64_t* no, int32_t* acc) {
  constexpr int kWords = 7;
  constexpr __mmask8 kLive = (1u << kWords) - 1;
  const __m512i y = _mm512_maskz_loadu_epi64(kLive, yes);
  const __m512i n = _mm512_maskz_loadu_epi64(kLive, no);
  for (int p = 0; p < planes; ++p) {
    const uint64_t* k = masks + size_t(p) * kFactors * 2 * kWords;
    __m512i packed[3] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
#pragma GCC unroll 14
    for (int f = 0; f < kFactors; ++f) {
      const __m512i ky = _mm512_maskz_loadu_epi64(kLive, k + f * 2 * kWords);
      const __m512i kn = _mm512_maskz_loadu_epi64(kLive, k + f * 2 * kWords + kWords);
      const __m512i hits = _mm512_ternarylogic_epi64(n, kn, _mm512_and_si512(y, ky), 0xEA);  // (n & kn) | c
      const __m512i count = _mm512_popcnt_epi64(hits);
      packed[f / 6] = _mm512_add_epi64(packed[f / 6], _mm512_sllv_epi64(count, _mm512_set1_epi64(10 * (f % 6))));
    }
    for (int g = 0; g < 3; ++g) {
      const uint64_t sums = uint64_t(_mm512_reduce_add_epi64(packed[g]));
      for (int j = 0; j < 6 && 6 * g + j < kFactors; ++j) acc[6 * g + j] += int32_t((sums >> (10 * j)) & 1023) << p;
    }
  }
}
#endif

template <int Fixed>
ScoringKeyKernel kernelFor() {
#ifdef MMPI_X86_KERNELS
  const Processor::Level level = Processor::level();
  if constexpr (Fixed == 7)
    if (level >= Processor::Level::Avx512) return &countAvx512;
  if (level >= Processor::Level::Popcnt) return &countPopcnt<Fixed>;
#endif
  return &countAny<Fixed>;
}

// The kernel for sheets of `words` words (0: any number).
ScoringKeyKernel pickKernel(int words) {
  switch (words) {
    case 7:  // items up to 448: a 399-item key
      return kernelFor<7>();
    default:
      return kernelFor<0>();
  }
}
}  // namespace

bool ScoringKey::load(const QString& keyDbPath, QString* error) {
  QSqlDatabase db = Db::open(keyDbPath, Db::Kind::Ours, error);
  if (!db.isValid()) return false;
  const QString fileName = QFileInfo(keyDbPath).fileName();
  Rows rows;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  // In stored order (the server keeps no order of its own without the position column).
  if (!q.prepare(QStringLiteral("select * from tab1 where type = ? order by %1")
                     .arg(Db::rowKey(db, QStringLiteral("tab1"))))) {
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
    if (q.lastError().isValid()) {
      if (error)
        *error = QStringLiteral("读取计分键 %1 / tab1 时出错，文件已损坏：%2").arg(fileName, q.lastError().text());
      return false;
    }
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
  // How often the key lists each answer of each item for each factor, then those counts bit by bit.
  std::vector<int> listed(size_t(kFactors) * 2 * size_t(items), 0);
  auto at = [items](int f, int side, int item) {
    return (size_t(f) * 2 + size_t(side)) * size_t(items) + size_t(item - 1);
  };
  int largest = 0;
  for (int f = 0; f < kFactors; ++f)
    for (const Row& r : rows[f]) {
      if (named(r.yes)) largest = std::max(largest, ++listed[at(f, 0, r.yes)]);
      if (named(r.no)) largest = std::max(largest, ++listed[at(f, 1, r.no)]);
    }
  int planes = 0;
  while (largest >> planes) ++planes;
  const int words = (items + 63) / 64;
  std::vector<uint64_t> masks(size_t(planes) * kFactors * 2 * size_t(words), 0);
  for (int p = 0; p < planes; ++p)
    for (int f = 0; f < kFactors; ++f)
      for (int side = 0; side < 2; ++side) {
        uint64_t* m = &masks[((size_t(p) * kFactors + size_t(f)) * 2 + size_t(side)) * size_t(words)];
        for (int item = 1; item <= items; ++item)
          if ((listed[at(f, side, item)] >> p) & 1) m[(item - 1) / 64] |= uint64_t(1) << ((item - 1) % 64);
      }
  rows_ = rows;
  items_ = items;
  maxRaw_ = maxRaw;
  words_ = words;
  planes_ = planes;
  masks_ = std::move(masks);
  kernel_ = pickKernel(0);
  whole_ = pickKernel(words);
  return true;
}

Scores ScoringKey::count(const uint8_t* codes, int n) const {
  const int limit = std::min(n, items_);
  std::vector<uint64_t> bits(2 * size_t(words_), 0);
  uint64_t* yes = bits.data();
  uint64_t* no = yes + words_;
  for (int k = 0; k < limit; ++k) {
    const uint64_t bit = uint64_t(1) << (k % 64);
    if (codes[k] == Answer::Yes) yes[k / 64] |= bit;
    if (codes[k] == Answer::No) no[k / 64] |= bit;
  }
  return countBits(yes, no, words_);
}

Scores ScoringKey::countBits(const uint64_t* yes, const uint64_t* no, int words) const {
  int32_t acc[kFactors] = {};
  if (planes_ == 0) return Scores{};  // no key, or one that names no item
  if (words >= words_)
    whole_(masks_.data(), planes_, words_, words_, yes, no, acc);
  else
    kernel_(masks_.data(), planes_, words_, words, yes, no, acc);
  Scores raw;
  for (int f = 0; f < kFactors; ++f) raw[size_t(f)] = int16_t(acc[f]);  // at most maxRaw(f) <= 32767
  return raw;
}
