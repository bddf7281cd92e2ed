// The scoring key of db2.db held in memory, and counting an answer sheet against it.
#pragma once

#include "core/session/CurrentTest.h"

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// Answer codes of one item: what the answer sheet holds for it.
namespace Answer {
inline constexpr uint8_t None = 0;  // "" (or anything but 是 and 否)
inline constexpr uint8_t Yes = 1;   // "是"
inline constexpr uint8_t No = 2;    // "否"
}  // namespace Answer

class ScoringKey {
 public:
  struct Row {
    int yes = 0, no = 0;  // item numbers; 0 names no item
  };
  using Rows = std::array<std::vector<Row>, 14>;  // per factor position, in the order the store returns them

  // Highest item number the key can name; a larger number matches no item.
  static constexpr int kMaxItem = 32767;

  // Reads tab1 with one query per factor ("select * from tab1 where type = ?" with the type string
  // bound). False with a Chinese message when the file or table cannot be read.
  bool load(const QString& keyDbPath, QString* error);
  // Builds the per-item table from rows already read. False when a factor has more rows than a
  // 16-bit raw score can count.
  bool build(const Rows& rows, QString* error);

  const Rows& rows() const { return rows_; }
  // One past the highest item number the key names.
  int itemLimit() const { return items_ + 1; }
  // The highest raw score factor f (0-based) can reach: the number of items its rows name.
  int maxRaw(int f) const { return maxRaw_[size_t(f)]; }

  // The 14 raw scores of an answer sheet: codes[k] is the Answer code of item k + 1, for k < n. Each
  // key row's yes item scores when answered 是 and its no item when answered 否, every time the key
  // lists it; an item the sheet does not hold scores nothing.
  Scores count(const uint8_t* codes, int n) const;

 private:
  // What one answer to one item adds to the 14 factors, 16 lanes so that adding is one vector add.
  // Bytes keep the table small enough to stay in the first-level cache; the sums of a block of items
  // are carried into 16-bit totals before a byte could overflow.
  struct alignas(16) Lanes {
    uint8_t v[16];
  };
  struct alignas(32) WideLanes {
    int16_t v[16];
  };
  Rows rows_;
  // Items taken two at a time, which halves the additions: items 2p + 1 and 2p + 2 answered a and b
  // at p * 9 + a * 3 + b; a last odd item at p * 9 + a * 3.
  std::vector<Lanes> pairs_;
  int block_ = 1;  // pairs whose byte sums cannot overflow
  // Used instead when one answer adds more than 255 to a factor (an item listed that often).
  std::vector<WideLanes> wide_;
  int items_ = 0;
  std::array<int, 14> maxRaw_{};
};
