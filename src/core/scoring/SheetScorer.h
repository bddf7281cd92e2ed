// Scoring answer sheets given as text lines, as mmpi-tool score reads them: "男" or "女", a tab, then
// 399 characters, 1 for 是, 2 for 否, 0 for no answer. UTF-8; works on bytes, no QString per line.
#pragma once

#include "core/scoring/Scoring.h"
#include "core/scoring/ScoringKey.h"
#include "core/store/KFractions.h"

#include <QString>
#include <array>
#include <cstddef>
#include <vector>

class SheetScorer {
 public:
  static constexpr int kItems = 399;
  static constexpr int kWords = 7;  // 64-bit words of an answer mask
  // Room writeJson needs: the longest line (about 400 bytes, its line end included) and the few bytes
  // it may touch past the end.
  static constexpr size_t kMaxJson = 7 * 14 * 7 + 208;

  struct Result {
    Scores raw{}, t_us{}, t_cn{};
    Scores raw_k{}, t_us_k{}, t_cn_k{};  // K-corrected; the same as raw, t_us, t_cn for a scale without K
    int16_t unanswered = 0;
    bool valid = false;
    char code[2] = {'0', '0'};
    int line = 0;           // analysis line of the code type
    bool hasLocal = false;  // a local set is in use: t_local follows, or null (none for this sex)
    bool localHasT = false;
    Scores t_local{};
  };

  // TooLong: a line the reader gave up on, far longer than any answer sheet (score() never says so).
  enum class Fault { None, Sex, Length, Answer, TScore, TooLong };

  // The key of db2.db, the norm rows of Tfen and chTfen and the K-correction from the data folder.
  bool load(QString* error);
  void set(const ScoringKey& key, const Scoring::Norms& us, const Scoring::Norms& cn, const KFractions& fractions = {});
  // A third T-score from a local norm set, for the sexes it has norms of (after set()).
  void setLocal(const Scoring::Norms& local, bool male, bool female);

  // Scores one line given without its "\n" (a trailing "\r" is allowed). On Fault::TScore, *tfault
  // says which norm or factor.
  Fault score(const char* begin, const char* end, Result& result, Scoring::TFault* tfault = nullptr) const;
  // What is wrong with a line, in Chinese, without the line number.
  static QString faultMessage(Fault fault, const Scoring::TFault& tfault = {});

  // {"raw":[…],"t_us":[…],"t_cn":[…],"raw_k":[…],"t_us_k":[…],"t_cn_k":[…],"unanswered":n,"valid":b,"code_type":"13","analysis_line":2}
  // (then ,"t_local":[…] or ,"t_local":null before the "}" when a local set is in use) and
  // "\n" at out, which has room for kMaxJson bytes; returns the end.
  static char* writeJson(const Result& result, char* out);

  // Where scoreUsual stopped in the input and in the output, and how many lines it scored.
  struct Batch {
    const char* in = nullptr;
    char* out = nullptr;
    long long lines = 0;
  };
  // Scores the usual lines from `in` on (the sex, a tab and 399 answers, then "\n" or "\r\n") and writes
  // their JSON lines from `out` on, byte for byte as score() and writeJson() do. Stops before `end`, before
  // a line it does not score (any other line, or one with a fault: score() says what is wrong), or when
  // fewer than kMaxJson bytes are left before outEnd.
  Batch scoreUsual(const char* in, const char* end, char* out, const char* outEnd) const;

 private:
  // The 399 answer characters as masks of 是 and 否 (kWords words each) and the count of 0s; false
  // when a character is none of 1, 2 and 0.
  static bool answerMasks(const char* answers, uint64_t* yes, uint64_t* no, int* unanswered);
  static bool answerMasksAvx2(const char* answers, uint64_t* yes, uint64_t* no, int* unanswered);
  using MaskMaker = bool (*)(const char* answers, uint64_t* yes, uint64_t* no, int* unanswered);
  MaskMaker masks_ = &answerMasks;  // or a faster one the processor allows, chosen by set()

  // Both T-scores of every raw score a factor can reach, per sex, worked out once by the same
  // arithmetic as ComputeTScores: a line then only looks them up.
  struct TEntry {
    int16_t us = 0, cn = 0;
    Scoring::TFault fault;
  };
  ScoringKey key_;
  KFractions fractions_;
  std::array<std::vector<TEntry>, 14> tMale_, tFemale_;
  // The local T-score of every raw score, per sex; empty for a sex the set has no norms of.
  struct LocalEntry {
    int16_t t = 0;
    Scoring::TFault fault;
  };
  bool local_ = false;
  std::array<std::vector<LocalEntry>, 14> localMale_, localFemale_;

  // The same T-scores for the vector loop of scoreUsual, per sex [男, 女]: one table of every factor's
  // raw scores, from base[f] on, t_us | t_cn << 16 (the local T alone), kNotPlain where a score is a
  // fault or not within 0..999 (such a line is left to score()).
  static constexpr uint32_t kNotPlain = 0xFFFFFFFFu;
  bool vector_ = false;  // the processor has the vector loop
  std::array<std::vector<uint32_t>, 2> vectorT_, vectorLocal_;
  std::array<int32_t, 16> vectorBase_{}, vectorTop_{};  // first entry and highest raw score of each factor
  std::vector<std::array<int16_t, 16>> vectorAddK_;     // by raw K: what the K-correction adds to each factor
  void makeVectorTables();
};
