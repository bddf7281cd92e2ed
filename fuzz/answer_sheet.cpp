// The answer-sheet line of mmpi-tool score: any bytes give a fault or a sound result, never a crash.
#include "FuzzSupport.h"
#include "core/scoring/SheetScorer.h"

#include <cstring>
#include <vector>

namespace {
const SheetScorer& scorer() {
  static const SheetScorer s = [] {
    DataSet set;
    QStringList faults;
    FUZZ_CHECK(DataSetFiles::parse(FuzzSupport::shippedFiles(), &set, &faults));
    ScoringKey::Rows rows;
    const QStringList& types = FactorOrder::typeStrings();
    for (const KeyRow& r : set.key) rows[size_t(types.indexOf(r.type))].push_back({r.yes, r.no});
    ScoringKey key;
    QString error;
    FUZZ_CHECK(key.build(rows, &error));
    Scoring::Norms us{}, cn{};
    for (int f = 0; f < FactorOrder::kFactors; ++f) {
      const NormValues& u = set.tfen[f];
      const NormValues& c = set.chtfen[f];
      us[size_t(f)] = {float(u.m_female), float(u.sd_female), float(u.m_male), float(u.sd_male)};
      cn[size_t(f)] = {float(c.m_female), float(c.sd_female), float(c.m_male), float(c.sd_male)};
    }
    SheetScorer out;
    out.set(key, us, cn);
    return out;
  }();
  return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The line as the tool hands it over: in a buffer of its own, without its "\n".
  std::vector<char> line(data, data + size);
  const char* begin = line.data();
  SheetScorer::Result r;
  Scoring::TFault t;
  const SheetScorer::Fault f = scorer().score(begin, begin + line.size(), r, &t);
  // Many lines at a time, as the tool scores them: the line with its "\n" is taken whole, and only when
  // it scores, or it is left as it is.
  std::vector<char> text(line);
  text.push_back('\n');
  std::vector<char> many(SheetScorer::kMaxJson);
  const SheetScorer::Batch b =
      scorer().scoreUsual(text.data(), text.data() + text.size(), many.data(), many.data() + many.size());
  const bool oneLine = std::memchr(data, '\n', size) == nullptr;
  FUZZ_CHECK(!oneLine || b.lines == 0 || (b.lines == 1 && b.in == text.data() + text.size()));
  FUZZ_CHECK(!oneLine || f == SheetScorer::Fault::None || b.lines == 0);
  if (b.lines == 0) FUZZ_CHECK(b.in == text.data() && b.out == many.data());
  if (f != SheetScorer::Fault::None) {
    FUZZ_CHECK(!SheetScorer::faultMessage(f, t).isEmpty());
    return 0;
  }
  // Only a sex, a tab and 399 answers (and a carriage return) get this far.
  FUZZ_CHECK(size == 4 + 399 || (size == 5 + 399 && data[size - 1] == '\r'));
  int answered = 0;
  for (int k = 0; k < 399; ++k) answered += data[4 + k] == '1' || data[4 + k] == '2';
  FUZZ_CHECK(r.unanswered == 399 - answered);
  for (int16_t raw : r.raw) FUZZ_CHECK(raw >= 0);
  std::vector<char> json(SheetScorer::kMaxJson);
  const char* end = SheetScorer::writeJson(r, json.data());
  FUZZ_CHECK(end > json.data() && end <= json.data() + SheetScorer::kMaxJson && end[-1] == '\n');
  FUZZ_CHECK(std::memchr(json.data(), '\n', size_t(end - json.data()) - 1) == nullptr);
  if (oneLine && b.lines == 1)
    FUZZ_CHECK(b.out - many.data() == end - json.data() &&
               std::memcmp(many.data(), json.data(), size_t(b.out - many.data())) == 0);
  return 0;
}
