// Parsing, scoring and writing one answer-sheet line.
#include "core/scoring/SheetScorer.h"

#include "core/scoring/CodeType.h"
#include "core/scoring/KCorrection.h"
#include "core/scoring/Processor.h"
#include "core/store/DataFolder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define MMPI_X86_KERNELS 1
#endif

namespace {
// "男" and "女" in UTF-8.
constexpr char kMale[] = "\xE7\x94\xB7";
constexpr char kFemale[] = "\xE5\xA5\xB3";

char* putText(char* p, const char* text, size_t n) {
  std::memcpy(p, text, n);
  return p + n;
}
template <size_t N>
char* putText(char* p, const char (&text)[N]) {
  return putText(p, text, N - 1);
}

char* putIntSlow(char* p, int v) {
  char tmp[8];
  char* t = tmp + sizeof tmp;
  const bool negative = v < 0;
  unsigned u = negative ? 0u - unsigned(v) : unsigned(v);
  do {
    *--t = char('0' + u % 10);
    u /= 10;
  } while (u);
  if (negative) *--t = '-';
  const size_t n = size_t(tmp + sizeof tmp - t);
  std::memcpy(p, t, n);
  return p + n;
}

// The texts of the numbers that nearly every score is, eight bytes each with the length last, so
// that writing one is a fixed-size copy without branches on the number of digits. A comma follows
// each text (not counted in the length), for the arrays.
constexpr int kLow = -128, kHigh = 1023;
using DigitEntry = std::array<char, 8>;
constexpr auto kDigitTable = [] {
  std::array<DigitEntry, kHigh - kLow + 1> table{};
  for (int v = kLow; v <= kHigh; ++v) {
    DigitEntry& e = table[size_t(v - kLow)];
    char tmp[8] = {};
    int n = 0;
    unsigned u = v < 0 ? unsigned(-v) : unsigned(v);
    do {
      tmp[n++] = char('0' + u % 10);
      u /= 10;
    } while (u);
    int at = 0;
    if (v < 0) e[at++] = '-';
    while (n) e[at++] = tmp[--n];
    e[at] = ',';
    e[7] = char(at);
  }
  return table;
}();

inline char* putInt(char* p, int v) {
  if (v < kLow || v > kHigh) return putIntSlow(p, v);
  const DigitEntry& e = kDigitTable[size_t(v - kLow)];
  std::memcpy(p, e.data(), 8);  // the buffer always has room past the JSON line
  return p + e[7];
}

#ifdef MMPI_X86_KERNELS
// answerMasks with 64 answers to a compare, each compare one word of a mask; the last 15 answers are
// loaded under a mask, so nothing past the line is read.
[[gnu::target("avx512f,avx512bw,popcnt")]] bool answerMasksAvx512(const char* answers, uint64_t* yes, uint64_t* no,
                                                                  int* unanswered) {
  const __m512i one = _mm512_set1_epi8('1'), two = _mm512_set1_epi8('2'), zero = _mm512_set1_epi8('0');
  uint64_t faults = 0;
  int none = 0;
  for (int w = 0; w < SheetScorer::kWords; ++w) {
    const int here = std::min(64, SheetScorer::kItems - 64 * w);
    const uint64_t live = here == 64 ? ~uint64_t(0) : (uint64_t(1) << here) - 1;
    const __m512i v = _mm512_maskz_loadu_epi8(live, answers + 64 * w);
    const uint64_t y = _mm512_cmpeq_epi8_mask(v, one);
    const uint64_t n = _mm512_cmpeq_epi8_mask(v, two);
    const uint64_t z = _mm512_mask_cmpeq_epi8_mask(live, v, zero);
    faults |= (y | n | z) ^ live;
    none += __builtin_popcountll(z);
    yes[w] = y;
    no[w] = n;
  }
  *unanswered = none;
  return faults == 0;
}
#endif

char* putArray(char* p, const Scores& s) {
  *p++ = '[';
  for (int i = 0; i < FactorOrder::kFactors; ++i) {
    const int v = s[size_t(i)];
    if (v < kLow || v > kHigh) {
      p = putIntSlow(p, v);
      *p++ = ',';
    } else {
      const DigitEntry& e = kDigitTable[size_t(v - kLow)];
      std::memcpy(p, e.data(), 8);
      p += e[7] + 1;  // with its comma
    }
  }
  p[-1] = ']';  // in place of the last comma
  return p;
}
}  // namespace

bool SheetScorer::load(QString* error) {
  ScoringKey key;
  if (!key.load(DataFolder::keyDb(), error)) return false;
  CurrentTestRecord norms;
  if (!Scoring::LoadAllNorms(norms, error)) return false;
  set(key, norms.norm_us, norms.norm_cn, KCorrection::loadFractions());
  return true;
}

void SheetScorer::set(const ScoringKey& key, const Scoring::Norms& us, const Scoring::Norms& cn,
                      const KFractions& fractions) {
  key_ = key;
  masks_ = &answerMasks;
#ifdef MMPI_X86_KERNELS
  if (Processor::level() >= Processor::Level::Avx512) masks_ = &answerMasksAvx512;
#endif
  fractions_ = fractions;
  for (const auto& [sex, table] : {std::pair{Scoring::Sex::Male, &tMale_}, std::pair{Scoring::Sex::Female, &tFemale_}})
    for (int f = 0; f < 14; ++f) {
      std::vector<TEntry>& entries = (*table)[size_t(f)];
      // Far enough for the K-corrected score too.
      const int top = key.maxRaw(f) + KCorrection::addedK(fractions.thousandths[size_t(f)], int16_t(key.maxRaw(2)));
      entries.assign(size_t(top) + 1, TEntry{});
      for (int raw = 0; raw <= top; ++raw) {
        TEntry& e = entries[size_t(raw)];
        e.fault = Scoring::tScorePair(sex, f, int16_t(raw), us[size_t(f)], cn[size_t(f)], e.us, e.cn);
      }
    }
}

void SheetScorer::setLocal(const Scoring::Norms& local, bool male, bool female) {
  local_ = true;
  for (const auto& [sex, table, has] :
       {std::tuple{Scoring::Sex::Male, &localMale_, male}, std::tuple{Scoring::Sex::Female, &localFemale_, female}})
    for (int f = 0; f < 14; ++f) {
      std::vector<LocalEntry>& entries = (*table)[size_t(f)];
      entries.clear();
      if (!has) continue;
      entries.assign(size_t(key_.maxRaw(f)) + 1, LocalEntry{});
      for (int raw = 0; raw <= key_.maxRaw(f); ++raw) {
        int16_t unused = 0;
        LocalEntry& e = entries[size_t(raw)];
        e.fault = Scoring::tScorePair(sex, f, int16_t(raw), local[size_t(f)], local[size_t(f)], e.t, unused);
      }
    }
}

bool SheetScorer::answerMasks(const char* answers, uint64_t* yes, uint64_t* no, int* unanswered) {
  static_assert(kItems > 16 * 24 && kItems < 16 * 25 && kWords * 64 >= 16 * 25);
  for (int w = 0; w < kWords; ++w) yes[w] = no[w] = 0;
#ifdef __SSE2__
  // 16 answers at a time: three byte compares, each turned into 16 bits of a mask. The last 15
  // answers are copied to a block padded with '0' so nothing past the line is read.
  const __m128i one = _mm_set1_epi8('1'), two = _mm_set1_epi8('2'), zero = _mm_set1_epi8('0');
  __m128i zeros = _mm_setzero_si128();  // per lane, how many '0' it saw
  uint32_t faults = 0;
  auto block = [&](__m128i v, int c) {
    const __m128i isZero = _mm_cmpeq_epi8(v, zero);
    const uint32_t y = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, one)));
    const uint32_t n = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, two)));
    faults |= (y | n | uint32_t(_mm_movemask_epi8(isZero))) ^ 0xFFFFu;
    zeros = _mm_sub_epi8(zeros, isZero);
    yes[c / 4] |= uint64_t(y) << (16 * (c % 4));
    no[c / 4] |= uint64_t(n) << (16 * (c % 4));
  };
  for (int c = 0; c < 24; ++c) block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(answers + 16 * c)), c);
  alignas(16) char last[16];
  std::memcpy(last, answers + 16 * 24, kItems - 16 * 24);
  last[15] = '0';
  block(_mm_load_si128(reinterpret_cast<const __m128i*>(last)), 24);
  if (faults) return false;
  const __m128i sums = _mm_sad_epu8(zeros, _mm_setzero_si128());
  *unanswered = _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4) - 1;  // the padding '0' taken off
#else
  int none = 0;
  for (int k = 0; k < kItems; ++k) {
    const uint64_t bit = uint64_t(1) << (k % 64);
    switch (answers[k]) {
      case '1':
        yes[k / 64] |= bit;
        break;
      case '2':
        no[k / 64] |= bit;
        break;
      case '0':
        ++none;
        break;
      default:
        return false;
    }
  }
  *unanswered = none;
#endif
  return true;
}

SheetScorer::Fault SheetScorer::score(const char* begin, const char* end, Result& r, Scoring::TFault* tfault) const {
  if (end > begin && end[-1] == '\r') --end;
  const ptrdiff_t length = end - begin;
  if (length < 4 || begin[3] != '\t') return Fault::Sex;
  Scoring::Sex sex;
  if (std::memcmp(begin, kMale, 3) == 0)
    sex = Scoring::Sex::Male;
  else if (std::memcmp(begin, kFemale, 3) == 0)
    sex = Scoring::Sex::Female;
  else
    return Fault::Sex;
  if (length != 4 + kItems) return Fault::Length;

  uint64_t yes[kWords], no[kWords];
  int unanswered = 0;
  if (!masks_(begin + 4, yes, no, &unanswered)) return Fault::Answer;

  r.raw = key_.countBits(yes, no, kWords);
  r.unanswered = int16_t(unanswered);
  const auto& tables = sex == Scoring::Sex::Female ? tFemale_ : tMale_;
  for (int f = 0; f < 14; ++f) {
    const TEntry& e = tables[size_t(f)][size_t(r.raw[size_t(f)])];
    if (e.fault) {
      if (tfault) *tfault = e.fault;
      return Fault::TScore;
    }
    r.t_us[size_t(f)] = e.us;
    r.t_cn[size_t(f)] = e.cn;
  }
  r.raw_k = KCorrection::corrected(r.raw, fractions_);
  for (int f = 0; f < 14; ++f) {
    const TEntry& e = tables[size_t(f)][size_t(r.raw_k[size_t(f)])];
    if (e.fault) {
      if (tfault) *tfault = e.fault;
      return Fault::TScore;
    }
    r.t_us_k[size_t(f)] = e.us;
    r.t_cn_k[size_t(f)] = e.cn;
  }
  r.valid = Scoring::IsValidProtocol(r.raw, r.t_cn, r.unanswered);
  // Norms meant for K-corrected scores give the code type from the corrected scores.
  const Scores& coded = fractions_.normsCorrected ? r.t_cn_k : r.t_cn;
  const auto code = CodeTypes::codeDigits(CodeTypes::toDisplay(coded, sex == Scoring::Sex::Female));
  r.code[0] = code[0];
  r.code[1] = code[1];
  r.line = CodeTypes::AnalysisLineIndex(code[0], code[1]);
  r.hasLocal = local_;
  r.localHasT = false;
  const auto& local = sex == Scoring::Sex::Female ? localFemale_ : localMale_;
  if (local_ && !local[0].empty()) {
    for (int f = 0; f < 14; ++f) {
      const LocalEntry& e = local[size_t(f)][size_t(r.raw[size_t(f)])];
      if (e.fault) {
        if (tfault) *tfault = e.fault;
        return Fault::TScore;
      }
      r.t_local[size_t(f)] = e.t;
    }
    r.localHasT = true;
  }
  return Fault::None;
}

QString SheetScorer::faultMessage(Fault fault, const Scoring::TFault& tfault) {
  switch (fault) {
    case Fault::Sex:
      return QStringLiteral("行首应为性别“男”或“女”，后跟一个制表符。");
    case Fault::Length:
      return QStringLiteral("性别之后应正好有 399 个答案字符。");
    case Fault::Answer:
      return QStringLiteral("答案只能是 1（是）、2（否）或 0（未答）。");
    case Fault::TScore:
      return tfault.message();
    case Fault::TooLong:
      return QStringLiteral("这一行长达数兆字节，不是答卷（一张答卷只有性别和 399 个答案），已跳过。");
    case Fault::None:
      break;
  }
  return {};
}

char* SheetScorer::writeJson(const Result& r, char* p) {
  p = putText(p, "{\"raw\":");
  p = putArray(p, r.raw);
  p = putText(p, ",\"t_us\":");
  p = putArray(p, r.t_us);
  p = putText(p, ",\"t_cn\":");
  p = putArray(p, r.t_cn);
  p = putText(p, ",\"raw_k\":");
  p = putArray(p, r.raw_k);
  p = putText(p, ",\"t_us_k\":");
  p = putArray(p, r.t_us_k);
  p = putText(p, ",\"t_cn_k\":");
  p = putArray(p, r.t_cn_k);
  p = putText(p, ",\"unanswered\":");
  p = putInt(p, r.unanswered);
  p = r.valid ? putText(p, ",\"valid\":true") : putText(p, ",\"valid\":false");
  p = putText(p, ",\"code_type\":\"");
  *p++ = r.code[0];
  *p++ = r.code[1];
  p = putText(p, "\",\"analysis_line\":");
  p = putInt(p, r.line);
  if (r.hasLocal) {
    p = putText(p, ",\"t_local\":");
    p = r.localHasT ? putArray(p, r.t_local) : putText(p, "null");
  }
  p = putText(p, "}\n");
  return p;
}
