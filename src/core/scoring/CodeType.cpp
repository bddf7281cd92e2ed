// Code type: the highest and second-highest clinical scale and their digits.
#include "core/scoring/CodeType.h"

#include "core/base/FactorOrder.h"

#include <algorithm>
#include <utility>

namespace CodeTypes {

Display toDisplay(const Scores& scores, bool female) {
  Display d;
  for (int p = 0; p < FactorOrder::kDisplay; ++p) d[p] = scores[FactorOrder::factorForDisplay(p, female)];
  return d;
}

int digitOf(int position) {
  static constexpr int kDigits[FactorOrder::kDisplay] = {-1, -1, -1, 3, 2, 1, 4, 5, 6, 7, 8, 9, 0};
  return position >= 0 && position < FactorOrder::kDisplay ? kDigits[position] : -1;
}

static_assert(FactorOrder::kDisplay <= 16, "a column number must fit four bits");

TopTwo topTwo(const Display& t) {
  // Each column as one number that orders by score and, on equal scores, puts the earlier column
  // first; taking the largest is then a compare without a branch.
  auto rank = [&t](int p) { return (int32_t(t[size_t(p)]) + 32768) * 16 + (15 - p); };
  int32_t first = rank(3);
  for (int p = 4; p < FactorOrder::kDisplay; ++p) first = std::max(first, rank(p));
  const int highest = 15 - (first & 15);
  int32_t second = -1;
  for (int p = 3; p < FactorOrder::kDisplay; ++p) second = std::max(second, p == highest ? -1 : rank(p));
  return {highest, 15 - (second & 15)};
}

std::array<char, 2> codeDigits(const Display& t_cn) {
  const TopTwo top = topTwo(t_cn);
  int a = digitOf(top.highest), b = digitOf(top.second);
  if (a == 0 || (b != 0 && b < a)) std::swap(a, b);
  return {char('0' + a), char('0' + b)};
}

QString CodeType(const Display& t_cn) {
  const auto d = codeDigits(t_cn);
  return QString(QLatin1String(d.data(), 2));
}

int AnalysisLineIndex(char first, char second) {
  if (first < '1' || first > '9' || second < '0' || second > '9') return 0;
  const int a = first - '0';
  const int b = second == '0' ? 10 : second - '0';
  if (b <= a) return 0;
  return (a - 1) * (20 - a) / 2 + (b - a);
}

int AnalysisLineIndex(const QString& codeType) {
  if (codeType.size() != 2) return 0;
  return AnalysisLineIndex(char(codeType[0].unicode() < 128 ? codeType[0].unicode() : 0),
                           char(codeType[1].unicode() < 128 ? codeType[1].unicode() : 0));
}

}  // namespace CodeTypes
