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
  return 0;
}
