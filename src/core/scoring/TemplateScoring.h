// Template scoring: the 14 raw scores of a test answered on paper.
#pragma once

#include "core/session/CurrentTest.h"

#include <QString>
#include <QStringList>

namespace TemplateScoring {

inline const QString kFillBoxes = QStringLiteral("请将空格填满！！");
inline const QString kDigits = QStringLiteral("请填数字");

// The captions of the 14 raw-score boxes, in factor order.
const QStringList& boxLabels();

// Sets raw to 0, checks the 14 box texts in index order ("请将空格填满！！" for an empty box, "请填数字"
// when the first character is not a digit), then reads each as a number rounded to a whole number
// with ties to even. A box that is not a number as a whole, or does not fit 16 bits, gets a message of
// its own. On any failure raw stays 0.
bool readRawScores(const QStringList& boxes, Scores* raw, QString* message);

// Both T-scores of test.raw with the norms of the records database, for raw scores that were not
// counted from answers (typed in here, or read from a stored record). The report is then judged with
// no unanswered items, and starts from zero T-scores so that a sex other than "男" or "女" shows zeros
// rather than another subject's scores. False with a Chinese message when the norms cannot be read or
// a T-score cannot be computed.
bool rescore(CurrentTestRecord& test, QString* message);

// readRawScores into test.raw, then rescore. False with the message to show; the T-scores are then
// not computed.
bool score(const QStringList& boxes, CurrentTestRecord& test, QString* message);

}  // namespace TemplateScoring
