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

// The counting loop of ScoringKey, built for the processor at hand.
using ScoringKeyKernel = void (*)(const uint64_t* masks, int planes, int stride, int words, const uint64_t* yes,
                                  const uint64_t* no, int32_t* acc);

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
  // Builds the masks from rows already read. False when a factor has more rows than a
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
  // The same from the sheet as bit masks: bit k % 64 of word k / 64 of yes (no) is set when item k + 1
  // is answered 是 (否), never both; `words` words of each. Items past the words score nothing.
  Scores countBits(const uint64_t* yes, const uint64_t* no, int words) const;

  // The masks countBits works from, for loops that count a sheet in their own way: planes() planes of
  // kFactors pairs (是, 否) of words() words each, [plane][factor][是, 否][word]; plane p counts 2^p.
  const uint64_t* masks() const { return masks_.data(); }
  int planes() const { return planes_; }
  int words() const { return words_; }

 private:
  // Each factor's key as masks over the items, one pair (是, 否) per bit of how often the key lists
  // an answer: a raw score is then a sum of popcounts, shifted by the bit's weight. A key that lists
  // no answer twice has one plane.
  Rows rows_;
  int items_ = 0;
  int words_ = 0;                      // 64-bit words that cover items 1 .. items_
  int planes_ = 0;                     // bits of the largest count of one answer to one item in one factor
  std::vector<uint64_t> masks_;        // [plane][factor][是, 否][word]
  ScoringKeyKernel kernel_ = nullptr;  // for any number of words
  ScoringKeyKernel whole_ = nullptr;   // for words_ words, which a sheet of every item the key names has
  std::array<int, 14> maxRaw_{};
};
