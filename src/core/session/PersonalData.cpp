// Checking and storing the personal data.
#include "core/session/PersonalData.h"

#include "core/base/PersonalFields.h"

namespace PersonalData {

QString incompleteMessage() { return QStringLiteral("请把资料填全！"); }

QString instructionsText() {
  return QStringLiteral(
      "    MMPI（明尼苏达多相人格测试），目前使用非常广泛的人格测定工具，下面399个问题是与你个性"
      "相关的因素，为了准确评价你的个性，请按照自己的真实情况选择\"是\"或\"否\"，测试结束计算机"
      "会自动统计分析你的人格特征，并生成打印报告，供企事业单位招聘、求职创业和疾病诊断作参考。");
}

QStringList educationChoices() {
  return {QStringLiteral("小学"), QStringLiteral("初中"), QStringLiteral("高中"), QStringLiteral("中专"),
          QStringLiteral("大专"), QStringLiteral("本科"), QStringLiteral("硕士"), QStringLiteral("博士")};
}

QStringList sourceChoices() {
  return {QStringLiteral("咨询"), QStringLiteral("门诊"), QStringLiteral("住院"), QStringLiteral("学校"),
          QStringLiteral("其它")};
}

bool complete(const Entry& entry) {
  for (const QString& t : entry.text)
    if (t.isEmpty()) return false;
  for (const QString& c : entry.combo)
    if (c.isEmpty()) return false;
  return true;
}

QString textFault(const Entry& e) {
  // The boxes and lists in entry order: name, sex, age, education, occupation, nation, test date,
  // source, address.
  const QString* texts[] = {&e.text[0], &e.combo[0], &e.text[1],  &e.combo[1], &e.text[2],
                            &e.text[3], &e.text[4],  &e.combo[2], &e.text[5]};
  for (int i = 0; i < PersonalFields::kCount; ++i)
    if (QString why = PersonalFields::textFault(PersonalFields::column(i), *texts[i]); !why.isEmpty()) return why;
  return {};
}

void store(const Entry& e, CurrentTestRecord& t) {
  t.name = e.text[0].trimmed();
  t.sex = e.combo[0];
  t.age = leadingNumber(e.text[1]);
  t.education = e.combo[1];
  t.occupation = e.text[2].trimmed();
  t.nation = e.text[3].trimmed();
  t.test_date = e.text[4].trimmed();
  t.address = e.text[5].trimmed();
  t.source = e.combo[2];
}

QString leadingNumber(const QString& text) {
  QString s;
  for (QChar c : text) {
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == QChar(0x3000)) continue;
    if (c >= QChar(0xFF10) && c <= QChar(0xFF19)) c = QChar(u'0' + (c.unicode() - 0xFF10));
    s += c;
  }
  qsizetype i = 0;
  QString number;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) number += s[i++];
  bool digits = false;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
    number += s[i++];
    digits = true;
  }
  if (i < s.size() && s[i] == u'.') {
    number += s[i++];
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
      number += s[i++];
      digits = true;
    }
  }
  if (!digits) return QStringLiteral("0");
  const double value = number.toDouble();
  if (value == 0) return QStringLiteral("0");
  return QString::number(value, 'g', 15);
}

}  // namespace PersonalData
