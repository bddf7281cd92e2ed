// The five data-set files: the first byte picks the file that the rest of the input stands in for, the
// other four are the shipped ones. Whatever is accepted must score every answer sheet.
#include "FuzzSupport.h"
#include "core/base/FactorOrder.h"
#include "core/scoring/Scoring.h"
#include "core/scoring/ScoringKey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const QStringList& names = DataSetFiles::fileNames();
  DataSetFiles::SourceFiles files = FuzzSupport::shippedFiles();
  files.insert(names[data[0] % names.size()], QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
  DataSet set;
  QStringList faults;
  const bool ok = DataSetFiles::parse(files, &set, &faults);
  FUZZ_CHECK(ok == faults.isEmpty());
  for (const QString& f : faults) FUZZ_CHECK(!f.isEmpty());
  if (!ok) return 0;

  FUZZ_CHECK(set.items.size() == 399);
  FUZZ_CHECK(set.tfen.size() == FactorOrder::kFactors && set.chtfen.size() == FactorOrder::kFactors);
  ScoringKey::Rows rows;
  const QStringList& types = FactorOrder::typeStrings();
  for (const KeyRow& r : set.key) {
    const int f = int(types.indexOf(r.type));
    FUZZ_CHECK(f >= 0);
    FUZZ_CHECK(r.yes >= 0 && r.yes <= 399 && r.no >= 0 && r.no <= 399);
    rows[size_t(f)].push_back({r.yes, r.no});
  }
  ScoringKey key;
  QString error;
  FUZZ_CHECK(key.build(rows, &error));
  // Every raw score a factor can reach gives both T-scores for both sexes.
  for (int f = 0; f < FactorOrder::kFactors; ++f) {
    FUZZ_CHECK(!rows[size_t(f)].empty());
    const NormValues& u = set.tfen[f];
    const NormValues& c = set.chtfen[f];
    const NormRow us{float(u.m_female), float(u.sd_female), float(u.m_male), float(u.sd_male)};
    const NormRow cn{float(c.m_female), float(c.sd_female), float(c.m_male), float(c.sd_male)};
    for (Scoring::Sex sex : {Scoring::Sex::Male, Scoring::Sex::Female})
      for (int raw = 0; raw <= key.maxRaw(f); ++raw) {
        int16_t tu = 0, tc = 0;
        FUZZ_CHECK(!Scoring::tScorePair(sex, f, int16_t(raw), us, cn, tu, tc));
      }
  }
  return 0;
}
