// Parsing, scoring and writing one answer-sheet line.
#include "scoring/SheetScorer.h"

#include "scoring/CodeType.h"
#include "store/DataFolder.h"

#include <cstring>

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

char* putInt(char* p, int v) {
  if (v < 0) {
    *p++ = '-';
    v = -v;  // a 16-bit value, so never overflows
  }
  if (v < 10) {
    *p++ = char('0' + v);
    return p;
  }
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  if (v < 100) {
    std::memcpy(p, kPairs + 2 * v, 2);
    return p + 2;
  }
  char tmp[8];
  char* t = tmp + sizeof tmp;
  while (v >= 100) {
    t -= 2;
    std::memcpy(t, kPairs + 2 * (v % 100), 2);
    v /= 100;
  }
  if (v >= 10) {
    t -= 2;
    std::memcpy(t, kPairs + 2 * v, 2);
  } else {
    *--t = char('0' + v);
  }
  const size_t n = size_t(tmp + sizeof tmp - t);
  std::memcpy(p, t, n);
  return p + n;
}

char* putArray(char* p, const Scores& s) {
  *p++ = '[';
  for (int i = 0; i < 14; ++i) {
    if (i) *p++ = ',';
    p = putInt(p, s[i]);
  }
  *p++ = ']';
  return p;
}
}  // namespace

bool SheetScorer::load(QString* error) {
  ScoringKey key;
  if (!key.load(DataFolder::keyDb(), error)) return false;
  CurrentTestRecord norms;
  if (!Scoring::LoadAllNorms(norms, error)) return false;
  set(key, norms.norm_us, norms.norm_cn);
  return true;
}

void SheetScorer::set(const ScoringKey& key, const Scoring::Norms& us, const Scoring::Norms& cn) {
  key_ = key;
  us_ = us;
  cn_ = cn;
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

  const auto* answers = reinterpret_cast<const unsigned char*>(begin + 4);
  uint8_t codes[kItems];
  unsigned bad = 0, unanswered = 0;
  for (int k = 0; k < kItems; ++k) {
    const uint8_t c = uint8_t(answers[k] - '0');
    codes[k] = c;
    bad |= c > 2u;
    unanswered += c == 0;
  }
  if (bad) return Fault::Answer;

  r.raw = key_.count(codes, kItems);
  r.unanswered = int16_t(unanswered);
  r.t_us.fill(0);
  r.t_cn.fill(0);
  const Scoring::TFault t = Scoring::computeTScores(sex, r.raw, us_, cn_, r.t_us, r.t_cn);
  if (t) {
    if (tfault) *tfault = t;
    return Fault::TScore;
  }
  r.valid = Scoring::IsValidProtocol(r.raw, r.t_cn, r.unanswered);
  const auto code = CodeTypes::codeDigits(CodeTypes::toDisplay(r.t_cn, sex == Scoring::Sex::Female));
  r.code[0] = code[0];
  r.code[1] = code[1];
  r.line = CodeTypes::AnalysisLineIndex(code[0], code[1]);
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
  p = putText(p, ",\"unanswered\":");
  p = putInt(p, r.unanswered);
  p = r.valid ? putText(p, ",\"valid\":true") : putText(p, ",\"valid\":false");
  p = putText(p, ",\"code_type\":\"");
  *p++ = r.code[0];
  *p++ = r.code[1];
  p = putText(p, "\",\"analysis_line\":");
  p = putInt(p, r.line);
  p = putText(p, "}\n");
  return p;
}
