// F−K and the omitted-item list.
#include "core/scoring/ValidityIndices.h"

#include "core/base/Settings.h"

#include <QStringList>

namespace ValidityIndices {

// Builds the texts on F−K and on omitted items. The bounds come from the settings at each call and
// are passed to fkText with the index; the omitted items go from the answer sheet through an
// optional list to their text.
FkBounds fkBounds() {
  auto bound = [](Settings::Key key) {
    bool ok = false;
    const int v = Settings::text(key).trimmed().toInt(&ok);
    return ok ? v : Settings::defaultText(key).toInt();
  };
  return {bound(Settings::Key::FkUpperBound), bound(Settings::Key::FkLowerBound)};
}

int fMinusK(const Scores& raw) { return int(raw[1]) - int(raw[2]); }

// Both bounds belong to the usual range: with 9 and −9, an index of 9 reads as usual and 10 as
// over-reporting. The upper bound is tested first.
QString fkText(int index, const FkBounds& bounds) {
  QString reading = QStringLiteral("在通常范围内");
  if (index > bounds.upper)
    reading = QStringLiteral("可能夸大症状");
  else if (index < bounds.lower)
    reading = QStringLiteral("可能掩饰");
  auto signedText = [](int v) { return v > 0 ? QStringLiteral("+%1").arg(v) : QString::number(v); };
  return QStringLiteral("F−K 指数：%1（%2；界限 %3 至 %4）")
      .arg(signedText(index), reading, signedText(bounds.lower), signedText(bounds.upper));
}

std::optional<QList<int>> omittedItems(const QByteArray& answers) {
  // No list and an empty list differ: the first means there is no whole sheet to look at, the
  // second that every item was answered.
  if (answers.size() != 399) return std::nullopt;
  QList<int> out;
  for (int i = 0; i < answers.size(); ++i)
    if (answers[i] != '1' && answers[i] != '2') out.append(i + 1);
  return out;
}

QString omittedNotAvailableText() {
  return QStringLiteral("未答题目：无答卷可查（套板计分或未保存答案的记录），无法列出。");
}

QString omittedText(const std::optional<QList<int>>& items) {
  if (!items) return omittedNotAvailableText();
  if (items->isEmpty()) return QStringLiteral("未答题目（共 0 题）：无");
  QStringList numbers;
  for (int n : *items) numbers << QString::number(n);
  return QStringLiteral("未答题目（共 %1 题）：%2").arg(items->size()).arg(numbers.join(QStringLiteral("、")));
}

}  // namespace ValidityIndices
