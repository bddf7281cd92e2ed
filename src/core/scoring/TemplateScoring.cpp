// Checks and scoring of typed-in raw scores.
#include "core/scoring/TemplateScoring.h"

#include "core/scoring/Scoring.h"

namespace TemplateScoring {

// Turns fourteen box texts into raw scores and those into T-scores. The texts go through
// readRawScores into the record, then rescore loads the norms into the same record before
// computing from them. Captions, boxes and scores share one index, which is how a message names
// its box.
const QStringList& boxLabels() {
  static const QStringList labels{QStringLiteral("L因子"),  QStringLiteral("F因子"),    QStringLiteral("K因子"),
                                  QStringLiteral("HY因子"), QStringLiteral("D因子"),    QStringLiteral("HS因子"),
                                  QStringLiteral("PD因子"), QStringLiteral("MF-M因子"), QStringLiteral("MF-F因子"),
                                  QStringLiteral("PA因子"), QStringLiteral("PT因子"),   QStringLiteral("SC因子"),
                                  QStringLiteral("MA因子"), QStringLiteral("SI因子")};
  return labels;
}

bool readRawScores(const QStringList& boxes, Scores* raw, QString* message) {
  raw->fill(0);
  // A first pass over all boxes, before any is parsed: an empty last box is reported ahead of a
  // malformed first one. A list with too few texts counts as having empty boxes.
  for (int i = 0; i < FactorOrder::kFactors; ++i) {
    const QString t = boxes.value(i);
    if (t.isEmpty()) {
      *message = kFillBoxes;
      return false;
    }
    const QChar c = t.front();
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
      *message = kDigits;
      return false;
    }
  }
  // Collected apart and copied at the end, so a late failure leaves raw all zero. A text such as
  // "12x" passes the first-character check and is refused here.
  Scores read{};
  for (int i = 0; i < FactorOrder::kFactors; ++i) {
    const QString t = boxes.value(i);
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok) {
      *message = QStringLiteral("%1的原始分“%2”不是一个数字，请重新填写。").arg(boxLabels()[i], t);
      return false;
    }
    const auto whole = Scoring::RoundToInt16(d);
    if (!whole) {
      *message = QStringLiteral("%1的原始分“%2”太大，请填写 0 到 32767 之间的数。").arg(boxLabels()[i], t);
      return false;
    }
    read[i] = *whole;
  }
  *raw = read;
  return true;
}

bool rescore(CurrentTestRecord& test, QString* message) {
  if (!Scoring::LoadAllNorms(test, message)) return false;
  test.unanswered = 0;
  test.t_us.fill(0);
  test.t_cn.fill(0);
  return Scoring::ComputeTScores(test, message);
}

bool score(const QStringList& boxes, CurrentTestRecord& test, QString* message) {
  test.answers.clear();  // typed-in raw scores come without an answer sheet
  return readRawScores(boxes, &test.raw, message) && rescore(test, message);
}

}  // namespace TemplateScoring
