// What a clinician reads beside the validity rule: the F−K index and the items left unanswered.
#pragma once

#include "core/session/CurrentTest.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace ValidityIndices {

// The bounds of the F−K reading: above `upper` may be over-reporting, below `lower` under-reporting.
struct FkBounds {
  int upper = 9;
  int lower = -9;
};
// The bounds as the settings give them (FkUpperBound, FkLowerBound); a setting that is not a whole
// number gives the default, 9 or −9.
FkBounds fkBounds();

// Raw F minus raw K.
int fMinusK(const Scores& raw);
// "F−K 指数：12（可能夸大症状）" and so on.
QString fkText(int index, const FkBounds& bounds);

// The numbers of the items the sheet leaves unanswered ('0' or anything but '1' and '2'), ascending;
// nothing when the sheet is not a whole answer sheet (a test scored from a template, a stored record
// kept without its answers).
std::optional<QList<int>> omittedItems(const QByteArray& answers);
// "未答题目（共 N 题）：3、17、…", "未答题目（共 0 题）：无", or the note that the list is not available.
QString omittedText(const std::optional<QList<int>>& items);
QString omittedNotAvailableText();

}  // namespace ValidityIndices
