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
// GCC 12's AVX-512 headers trip this warning on their own undefined-vector helpers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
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

#define MMPI_AVX512_LINES gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi2,avx512vpopcntdq,avx2,popcnt")

// What the vector loop reads, from the scorer's tables.
struct VectorView {
  const uint64_t* masks;
  int planes, stride;
  const uint32_t* t[2];      // [男, 女]
  const uint32_t* local[2];  // null: no local T for this sex
  bool hasLocal;
  bool normsCorrected;
  const int32_t* base;
  const int32_t* top;
  const std::array<int16_t, 16>* addK;  // by raw K, 0 .. maxK
  int maxK;
};

// The end of a line from its code type on, for each pair of display columns (highest, second):
// `13","analysis_line":2` with its length in the last byte.
using TailEntry = std::array<char, 32>;
const std::array<TailEntry, 256>& codeTails() {
  static const std::array<TailEntry, 256> tails = [] {
    std::array<TailEntry, 256> t{};
    for (int h = 0; h < 16; ++h)
      for (int s = 0; s < 16; ++s) {
        int a = CodeTypes::digitOf(h), b = CodeTypes::digitOf(s);
        if (a == 0 || (b != 0 && b < a)) std::swap(a, b);
        const char first = char('0' + a), second = char('0' + b);
        TailEntry& e = t[size_t(h * 16 + s)];
        char* p = e.data();
        *p++ = first;
        *p++ = second;
        p = putText(p, "\",\"analysis_line\":");
        p = putIntSlow(p, CodeTypes::AnalysisLineIndex(first, second));
        e[31] = char(p - e.data());
      }
    return t;
  }();
  return tails;
}

// v / 10 and v / 100 as the high half of a 16-bit product, for every v of 0..999.
constexpr bool digitsByMultiplying() {
  for (unsigned v = 0; v <= 999; ++v)
    if ((v * 6554) >> 16 != v / 10 || (v * 656) >> 16 != v / 100) return false;
  return true;
}
static_assert(digitsByMultiplying());

// The texts of two arrays of numbers 0..999 (32-bit lanes) at once, worked out in 16-bit lanes: for
// each number four bytes, hundreds, tens, ones and a comma, a leading digit it does not have left 0.
[[MMPI_AVX512_LINES]] inline void texts(__m512i a, __m512i b, __m512i* textA, __m512i* textB) {
  const __m512i v = _mm512_packus_epi32(a, b);  // per 128 bits: four numbers of a, then four of b
  const __m512i ten = _mm512_set1_epi16(10), digit0 = _mm512_set1_epi16('0');
  const __m512i tens = _mm512_mulhi_epu16(v, _mm512_set1_epi16(6554));     // v / 10
  const __m512i hundreds = _mm512_mulhi_epu16(v, _mm512_set1_epi16(656));  // v / 100
  const __m512i ones = _mm512_sub_epi16(v, _mm512_mullo_epi16(tens, ten));
  const __m512i middle = _mm512_sub_epi16(tens, _mm512_mullo_epi16(hundreds, ten));
  const __m512i lead =
      _mm512_or_si512(_mm512_maskz_add_epi16(_mm512_cmpge_epu16_mask(v, _mm512_set1_epi16(100)), hundreds, digit0),
                      _mm512_slli_epi16(_mm512_maskz_add_epi16(_mm512_cmpge_epu16_mask(v, ten), middle, digit0), 8));
  const __m512i last = _mm512_or_si512(_mm512_add_epi16(ones, digit0), _mm512_set1_epi16(',' << 8));
  *textA = _mm512_unpacklo_epi16(lead, last);  // back in the order of a
  *textB = _mm512_unpackhi_epi16(lead, last);
}

// The texts of the lanes of `live` one after the other at p (64 bytes are written); returns the end.
[[MMPI_AVX512_LINES]] inline char* putPacked(char* p, __m512i text, __mmask16 live) {
  text = _mm512_maskz_mov_epi32(live, text);
  const __mmask64 bytes = _mm512_test_epi8_mask(text, text);
  _mm512_storeu_si512(p, _mm512_maskz_compress_epi8(bytes, text));
  return p + _mm_popcnt_u64(bytes);
}

// A text of at most 31 bytes in a block of 32, written with one copy of the whole block.
struct Piece {
  char bytes[32] = {};
  ptrdiff_t size = 0;
  template <size_t N>
  constexpr Piece(const char (&text)[N]) : size(ptrdiff_t(N) - 1) {
    static_assert(N <= 32);
    for (size_t i = 0; i + 1 < N; ++i) bytes[i] = text[i];
  }
};
inline char* put(char* p, const Piece& piece) {
  std::memcpy(p, piece.bytes, sizeof piece.bytes);
  return p + piece.size;
}
// What follows each of the six arrays, written over the comma after its last number.
constexpr Piece kAfterArray[6] = {Piece{"],\"t_us\":["},   Piece{"],\"t_cn\":["},   Piece{"],\"raw_k\":["},
                                  Piece{"],\"t_us_k\":["}, Piece{"],\"t_cn_k\":["}, Piece{"],\"unanswered\":"}};
constexpr Piece kValid[2] = {Piece{",\"valid\":false,\"code_type\":\""}, Piece{",\"valid\":true,\"code_type\":\""}};

// scoreUsual on AVX-512: a line's answers as masks in registers, all fourteen counts at once, the
// T-scores gathered from the tables, and each array's text packed from the digits of all its numbers.
[[MMPI_AVX512_LINES]] SheetScorer::Batch usualAvx512(const VectorView& v, const char* p, const char* end, char* out,
                                                     const char* outEnd) {
  constexpr ptrdiff_t kLine = 4 + SheetScorer::kItems;
  constexpr __mmask16 kLive = (1u << 14) - 1;  // a lane per factor
  uint32_t male, female;
  std::memcpy(&male, "\xE7\x94\xB7\t", 4);
  std::memcpy(&female, "\xE5\xA5\xB3\t", 4);
  const std::array<TailEntry, 256>& tails = codeTails();
  const __m512i one = _mm512_set1_epi8('1'), two = _mm512_set1_epi8('2'), zero = _mm512_set1_epi8('0');
  const __m512i low16 = _mm512_set1_epi32(0xFFFF), most = _mm512_set1_epi32(999);
  const __m512i base = _mm512_loadu_si512(v.base), top = _mm512_loadu_si512(v.top);
  // The clinical display columns 3..12 in lanes 0..9, per sex, and each column's rank bits (15 - column).
  __m512i display[2];
  alignas(64) int32_t columns[2][16] = {};
  for (int female = 0; female < 2; ++female)
    for (int c = 0; c < 10; ++c) columns[female][c] = FactorOrder::factorForDisplay(c + 3, female == 1);
  display[0] = _mm512_load_si512(columns[0]);
  display[1] = _mm512_load_si512(columns[1]);
  const __m512i order = _mm512_set_epi32(0, 0, 0, 0, 0, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
  const __m512i validTop = _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 69, 99, 0);
  __mmask16 corrected = 0;
  for (int k = 0; k <= v.maxK; ++k)
    for (int f = 0; f < 14; ++f)
      if (v.addK[k][size_t(f)] != 0) corrected |= __mmask16(1u << f);
  const size_t wordsOfKey = size_t(std::min(v.stride, SheetScorer::kWords));
  const __mmask8 keyWords = __mmask8((1u << wordsOfKey) - 1);
  SheetScorer::Batch b{p, out, 0};
  while (end - p > kLine && outEnd - out >= ptrdiff_t(SheetScorer::kMaxJson)) {
    const ptrdiff_t n = p[kLine] == '\n'                                                  ? kLine
                        : p[kLine] == '\r' && end - p > kLine + 1 && p[kLine + 1] == '\n' ? kLine + 1
                                                                                          : 0;
    uint32_t head;
    std::memcpy(&head, p, 4);
    const int sex = head == male ? 0 : head == female ? 1 : -1;
    if (!n || sex < 0) break;

    // The answers: bit k of word w of yes (no) is answer 64w + k being '1' ('2').
    const char* answers = p + 4;
    __m512i yes = _mm512_setzero_si512(), no = _mm512_setzero_si512();
    __m512i least = zero, greatest = zero;  // of the answer characters
    int answered = 0;
#pragma GCC unroll 7
    for (int w = 0; w < SheetScorer::kWords; ++w) {
      const int here = std::min(64, SheetScorer::kItems - 64 * w);
      const uint64_t live = here == 64 ? ~uint64_t(0) : (uint64_t(1) << here) - 1;
      const __m512i c = _mm512_mask_loadu_epi8(zero, live, answers + 64 * w);  // '0' past the line
      const uint64_t y = _mm512_cmpeq_epi8_mask(c, one);
      const uint64_t x = _mm512_cmpeq_epi8_mask(c, two);
      least = _mm512_min_epu8(least, c);
      greatest = _mm512_max_epu8(greatest, c);
      answered += int(_mm_popcnt_u64(y) + _mm_popcnt_u64(x));
      yes = _mm512_mask_set1_epi64(yes, __mmask8(1u << w), int64_t(y));
      no = _mm512_mask_set1_epi64(no, __mmask8(1u << w), int64_t(x));
    }
    if (_mm512_cmplt_epu8_mask(least, zero) | _mm512_cmpgt_epu8_mask(greatest, two)) break;
    const int unanswered = SheetScorer::kItems - answered;

    // Each factor's hits counted in a 16-bit field of one of four sums (factors 4g .. 4g + 3), the
    // sums then added across the register: the fourteen raw scores as 16-bit lanes.
    __m512i sums[4] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
    for (int plane = 0; plane < v.planes; ++plane) {
      const uint64_t* k = v.masks + size_t(plane) * 14 * 2 * size_t(v.stride);
      const __m128i weight = _mm_cvtsi32_si128(plane);
#pragma GCC unroll 14
      for (int f = 0; f < 14; ++f) {
        const __m512i ky = _mm512_maskz_loadu_epi64(keyWords, k + size_t(f) * 2 * size_t(v.stride));
        const __m512i kn = _mm512_maskz_loadu_epi64(keyWords, k + (size_t(f) * 2 + 1) * size_t(v.stride));
        const __m512i hits = _mm512_ternarylogic_epi64(no, kn, _mm512_and_si512(yes, ky), 0xEA);  // (no & kn) | c
        const __m512i count = _mm512_sll_epi64(_mm512_popcnt_epi64(hits), weight);
        sums[f / 4] = _mm512_add_epi64(sums[f / 4], _mm512_slli_epi64(count, unsigned(16 * (f % 4))));
      }
    }
    const __m512i ab =
        _mm512_add_epi64(_mm512_unpacklo_epi64(sums[0], sums[1]), _mm512_unpackhi_epi64(sums[0], sums[1]));
    const __m512i cd =
        _mm512_add_epi64(_mm512_unpacklo_epi64(sums[2], sums[3]), _mm512_unpackhi_epi64(sums[2], sums[3]));
    __m512i s = _mm512_add_epi64(_mm512_shuffle_i64x2(ab, cd, _MM_SHUFFLE(2, 0, 2, 0)),
                                 _mm512_shuffle_i64x2(ab, cd, _MM_SHUFFLE(3, 1, 3, 1)));
    s = _mm512_add_epi64(s, _mm512_shuffle_i64x2(s, s, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m256i raw16 = _mm512_castsi512_si256(_mm512_shuffle_i64x2(s, s, _MM_SHUFFLE(0, 0, 2, 0)));

    // The K-corrected raw scores (as KCorrection::corrected: the sum kept within 16 bits), and both
    // T-scores of both, looked up.
    const int rawK = _mm_extract_epi16(_mm256_castsi256_si128(raw16), 2);
    const __m256i rawK16 =
        _mm256_adds_epi16(raw16, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&v.addK[rawK])));
    const __m512i raw = _mm512_cvtepu16_epi32(raw16);
    const __m512i rawCorrected = _mm512_cvtepi16_epi32(rawK16);
    if (_mm512_mask_cmpgt_epi32_mask(kLive, rawCorrected, top) |
        _mm512_mask_cmplt_epi32_mask(kLive, rawCorrected, _mm512_setzero_si512()))
      break;
    const __m512i pairs =
        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), kLive, _mm512_add_epi32(base, raw), v.t[sex], 4);
    // Only the scales that take a fraction of K have other scores after the correction.
    const __m512i pairsK =
        _mm512_mask_i32gather_epi32(pairs, corrected, _mm512_add_epi32(base, rawCorrected), v.t[sex], 4);
    const __m512i tUs = _mm512_and_si512(pairs, low16), tCn = _mm512_srli_epi32(pairs, 16);
    const __m512i tUsK = _mm512_and_si512(pairsK, low16), tCnK = _mm512_srli_epi32(pairsK, 16);
    // A T-score that is a fault, or any number outside 0..999: the line goes to score().
    __mmask16 odd = _mm512_cmpgt_epu32_mask(raw, most) | _mm512_cmpgt_epu32_mask(rawCorrected, most) |
                    _mm512_cmpgt_epu32_mask(tUs, most) | _mm512_cmpgt_epu32_mask(tCn, most) |
                    _mm512_cmpgt_epu32_mask(tUsK, most) | _mm512_cmpgt_epu32_mask(tCnK, most);
    __m512i local = _mm512_setzero_si512();
    const bool localT = v.hasLocal && v.local[sex];
    if (localT) {
      local = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), kLive, _mm512_add_epi32(base, raw), v.local[sex], 4);
      odd |= _mm512_cmpgt_epu32_mask(local, most);
    }
    if (odd) break;

    // Valid: raw L at most 9, at most 29 unanswered, T F at most 99 and T K at most 69 (Chinese norms).
    const bool valid = !(_mm512_mask_cmpgt_epi32_mask(1, raw, _mm512_set1_epi32(9)) |
                         _mm512_mask_cmpgt_epi32_mask(6, tCn, validTop)) &&
                       unanswered <= 29;
    // The code type: the two highest clinical columns, each column ranked by its score, then by being
    // the earlier one (as CodeTypes::topTwo).
    const __m512i coded = _mm512_permutexvar_epi32(display[sex], v.normsCorrected ? tCnK : tCn);
    const __m512i rank =
        _mm512_or_si512(_mm512_slli_epi32(_mm512_add_epi32(coded, _mm512_set1_epi32(32768)), 4), order);
    const int first = _mm512_mask_reduce_max_epi32(0x3FF, rank);
    const int highest = 15 - (first & 15);
    const int second = 15 - (_mm512_mask_reduce_max_epi32(__mmask16(0x3FF & ~(1u << (highest - 3))), rank) & 15);

    char* o = out;
    o = putText(o, "{\"raw\":[");
    __m512i text[6];
    texts(raw, tUs, &text[0], &text[1]);
    texts(tCn, rawCorrected, &text[2], &text[3]);
    texts(tUsK, tCnK, &text[4], &text[5]);
    for (int i = 0; i < 6; ++i) {
      o = putPacked(o, text[i], kLive);
      o = put(o - 1, kAfterArray[i]);
    }
    o = putInt(o, unanswered);
    o = put(o, kValid[valid]);
    const TailEntry& tail = tails[size_t(highest * 16 + second)];
    std::memcpy(o, tail.data(), 32);
    o += tail[31];
    if (v.hasLocal) {
      if (localT) {
        o = putText(o, ",\"t_local\":[");
        __m512i localText, unused;
        texts(local, _mm512_setzero_si512(), &localText, &unused);
        o = putPacked(o, localText, kLive);
        o[-1] = ']';
      } else {
        o = putText(o, ",\"t_local\":null");
      }
    }
    o = putText(o, "}\n");
    out = o;
    p += n + 1;
    b.in = p;
    b.out = out;
    ++b.lines;
  }
  return b;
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
  if (Processor::level() >= Processor::Level::Avx2) masks_ = &answerMasksAvx2;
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
  makeVectorTables();
}

void SheetScorer::makeVectorTables() {
  vector_ = false;
#ifdef MMPI_X86_KERNELS
  vector_ = Processor::level() >= Processor::Level::Avx512;
#endif
  int32_t at = 0;
  for (int f = 0; f < 14; ++f) {
    vectorBase_[size_t(f)] = at;
    vectorTop_[size_t(f)] = int32_t(tMale_[size_t(f)].size()) - 1;
    at += int32_t(tMale_[size_t(f)].size());
  }
  auto plain = [](int t) { return t >= 0 && t <= 999; };
  for (int female = 0; female < 2; ++female) {
    const auto& tables = female ? tFemale_ : tMale_;
    const auto& local = female ? localFemale_ : localMale_;
    std::vector<uint32_t>& t = vectorT_[size_t(female)];
    std::vector<uint32_t>& l = vectorLocal_[size_t(female)];
    t.assign(size_t(at), kNotPlain);
    l.clear();
    if (local_ && !local[0].empty()) l.assign(size_t(at), kNotPlain);
    for (int f = 0; f < 14; ++f)
      for (size_t raw = 0; raw < tables[size_t(f)].size(); ++raw) {
        const size_t i = size_t(vectorBase_[size_t(f)]) + raw;
        const TEntry& e = tables[size_t(f)][raw];
        if (!e.fault && plain(e.us) && plain(e.cn)) t[i] = uint32_t(e.us) | uint32_t(e.cn) << 16;
        if (!l.empty() && raw < local[size_t(f)].size()) {
          const LocalEntry& le = local[size_t(f)][raw];
          if (!le.fault && plain(le.t)) l[i] = uint32_t(le.t);
        }
      }
  }
  vectorAddK_.assign(size_t(std::max(key_.maxRaw(2), 0)) + 1, std::array<int16_t, 16>{});
  for (size_t rawK = 0; rawK < vectorAddK_.size(); ++rawK)
    for (int f = 0; f < 14; ++f)
      if (const int t = fractions_.thousandths[size_t(f)])
        vectorAddK_[rawK][size_t(f)] = KCorrection::addedK(t, int16_t(rawK));
}

SheetScorer::Batch SheetScorer::scoreUsual(const char* in, const char* end, char* out, const char* outEnd) const {
#ifdef MMPI_X86_KERNELS
  if (vector_) {
    const VectorView v{key_.masks(),
                       key_.planes(),
                       key_.words(),
                       {vectorT_[0].data(), vectorT_[1].data()},
                       {vectorLocal_[0].empty() ? nullptr : vectorLocal_[0].data(),
                        vectorLocal_[1].empty() ? nullptr : vectorLocal_[1].data()},
                       local_,
                       fractions_.normsCorrected,
                       vectorBase_.data(),
                       vectorTop_.data(),
                       vectorAddK_.data(),
                       int(vectorAddK_.size()) - 1};
    return usualAvx512(v, in, end, out, outEnd);
  }
#endif
  // Each line that has a line end where the usual one has it and scores; when it scores, every byte
  // before that end was a sex, a tab or an answer, so none was a "\n".
  constexpr ptrdiff_t kLine = 4 + kItems;
  Batch b{in, out, 0};
  Result r;
  while (end - in > kLine && outEnd - out >= ptrdiff_t(kMaxJson)) {
    const ptrdiff_t n = in[kLine] == '\n'                                                    ? kLine
                        : in[kLine] == '\r' && end - in > kLine + 1 && in[kLine + 1] == '\n' ? kLine + 1
                                                                                             : 0;
    if (!n || score(in, in + n, r) != Fault::None) break;
    out = writeJson(r, out);
    in += n + 1;
    b = {in, out, b.lines + 1};
  }
  return b;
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
  makeVectorTables();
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

#ifdef MMPI_X86_KERNELS
// answerMasks with 32 answers to a compare, two compares to a word of a mask; the last 15 answers are
// copied to a block padded with '0' so nothing past the line is read.
[[gnu::target("avx2,popcnt")]] bool SheetScorer::answerMasksAvx2(const char* answers, uint64_t* yes, uint64_t* no,
                                                                 int* unanswered) {
  static_assert(kItems > 32 * 12 && kItems < 32 * 13 && kWords * 2 >= 13);
  const __m256i one = _mm256_set1_epi8('1'), two = _mm256_set1_epi8('2'), zero = _mm256_set1_epi8('0');
  alignas(32) char last[32];
  std::memset(last, '0', sizeof last);
  std::memcpy(last, answers + 32 * 12, kItems - 32 * 12);
  uint32_t faults = 0;
  int none = 0;
  for (int w = 0; w < kWords; ++w) yes[w] = no[w] = 0;
  for (int c = 0; c < 13; ++c) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c < 12 ? answers + 32 * c : last));
    const uint32_t y = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, one)));
    const uint32_t n = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, two)));
    const uint32_t z = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, zero)));
    faults |= ~(y | n | z);
    none += __builtin_popcount(z);
    yes[c / 2] |= uint64_t(y) << (32 * (c % 2));
    no[c / 2] |= uint64_t(n) << (32 * (c % 2));
  }
  *unanswered = none - (32 * 13 - kItems);  // the padding '0's taken off
  return faults == 0;
}
#else
bool SheetScorer::answerMasksAvx2(const char* answers, uint64_t* yes, uint64_t* no, int* unanswered) {
  return answerMasks(answers, yes, no, unanswered);
}
#endif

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
