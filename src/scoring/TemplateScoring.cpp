// Checks and scoring of typed-in raw scores and personal data.
#include "scoring/TemplateScoring.h"

#include "scoring/Scoring.h"

#include <QRegularExpression>

namespace TemplateScoring {

const QStringList& boxLabels() {
  static const QStringList labels{QStringLiteral("L因子"),  QStringLiteral("F因子"),    QStringLiteral("K因子"),
                                  QStringLiteral("HY因子"), QStringLiteral("D因子"),    QStringLiteral("HS因子"),
                                  QStringLiteral("PD因子"), QStringLiteral("MF-M因子"), QStringLiteral("MF-F因子"),
                                  QStringLiteral("PA因子"), QStringLiteral("PT因子"),   QStringLiteral("SC因子"),
                                  QStringLiteral("MA因子"), QStringLiteral("SI因子")};
  return labels;
}

QString dateText(const QDate& date) { return date.toString(QStringLiteral("yyyy.MM.dd")); }

QString ageText(const QString& typed) {
  QString s = typed;
  s.remove(QRegularExpression(QStringLiteral("\\s")));
  static const QRegularExpression lead(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)"));
  const QRegularExpressionMatch m = lead.match(s);
  if (!m.hasMatch()) return QStringLiteral("0");
  return QString::number(m.captured(0).toDouble(), 'g', 15);
}

bool acceptPersonalData(const QStringList& boxes, const QStringList& lists, CurrentTestRecord& test, QString* message) {
  for (const QStringList* texts : {&boxes, &lists}) {
    for (const QString& t : *texts) {
      if (t.isEmpty()) {
        *message = kFillAll;
        return false;
      }
    }
  }
  test.name = boxes.value(0).trimmed();
  test.sex = lists.value(0);
  test.age = ageText(boxes.value(1));
  test.education = lists.value(1);
  test.occupation = boxes.value(2).trimmed();
  test.nation = boxes.value(3).trimmed();
  test.test_date = boxes.value(4).trimmed();
  test.address = boxes.value(5).trimmed();
  test.source = lists.value(2);
  return true;
}

bool readRawScores(const QStringList& boxes, Scores* raw, QString* message) {
  raw->fill(0);
  for (int i = 0; i < 14; ++i) {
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
  Scores read{};
  for (int i = 0; i < 14; ++i) {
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

bool score(const QStringList& boxes, CurrentTestRecord& test, QString* message) {
  if (!readRawScores(boxes, &test.raw, message)) return false;
  if (!Scoring::LoadAllNorms(test, message)) return false;
  test.unanswered = 0;
  test.t_us.fill(0);
  test.t_cn.fill(0);
  return Scoring::ComputeTScores(test, message);
}

}  // namespace TemplateScoring
