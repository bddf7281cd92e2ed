// Checking and storing the personal data.
#include "core/session/PersonalData.h"

#include "core/base/PersonalFields.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace PersonalData {

QString incompleteMessage(const QString& column) {
  return QStringLiteral("请把资料填全！“%1”还没有填写。").arg(column);
}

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

PersonalTexts texts(const Entry& e) {
  PersonalTexts t;
  t.name = e.text[0];
  t.sex = e.combo[0];
  t.age = e.text[1];
  t.education = e.combo[1];
  t.occupation = e.text[2];
  t.nation = e.text[3];
  t.test_date = e.text[4];
  t.source = e.combo[2];
  t.address = e.text[5];
  return t;
}

namespace {
// Characters as the table's length check counts them: a pair of surrogates is one.
qsizetype characters(const QString& text) {
  return text.size() - std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLowSurrogate(); });
}

// A new subject's age: a number of whole or part years, digits (full-width ones too) with blanks
// around them and "岁" after them, nothing else: "25", " 25岁", "２５", "25.5".
std::optional<double> typedAge(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^\\s*([0-9０-９]+(?:\\.[0-9０-９]+)?)\\s*岁?\\s*$"));
  const QRegularExpressionMatch m = form.match(text);
  if (!m.hasMatch()) return std::nullopt;
  QString digits = m.captured(1);
  for (QChar& c : digits)
    if (c >= QChar(0xFF10) && c <= QChar(0xFF19)) c = QChar(u'0' + (c.unicode() - 0xFF10));
  return digits.toDouble();
}

// What each field (in entry order) asks beyond being filled, fitting its column and holding no control character.
QString fieldFault(int field, const QString& text, Listed listed) {
  switch (field) {
    case 1:  // 性别
      if (text.trimmed() != QStringLiteral("男") && text.trimmed() != QStringLiteral("女"))
        return QStringLiteral("性别只能选“男”或“女”。");
      break;
    case 2:  // 年龄
      if (const std::optional<double> age = typedAge(text); !age || *age < kYoungest || *age > kOldest)
        return QStringLiteral("年龄应是 %1 到 %2 之间的数字（岁），这里是“%3”。").arg(kYoungest).arg(kOldest).arg(text);
      break;
    case 3:  // 文化
      if (listed.education && !educationChoices().contains(text.trimmed()))
        return QStringLiteral("文化请从列表中选择：%1。").arg(educationChoices().join(QStringLiteral("、")));
      break;
    case 6:  // 测试日期
      if (!storeDate(text))
        return QStringLiteral("测试日期不是日期：“%1”（应写成 %2 这样的年.月.日）。")
            .arg(text, QStringLiteral("2003.09.05"));
      break;
    case 7:  // 来源
      if (listed.source && !sourceChoices().contains(text.trimmed()))
        return QStringLiteral("来源请从列表中选择：%1。").arg(sourceChoices().join(QStringLiteral("、")));
      break;
  }
  return {};
}
}  // namespace

QString fault(const PersonalTexts& t, Listed listed) {
  const auto given = t.personalTexts();
  for (int i = 0; i < PersonalFields::kCount; ++i) {
    const PersonalFields::Field& f = PersonalFields::kFields[i];
    const QString column = PersonalFields::column(i);
    const QString& text = *given[i];
    if (text.trimmed().isEmpty()) return incompleteMessage(column);
    if (QString why = PersonalFields::textFault(column, text); !why.isEmpty()) return why;
    if (f.kind == PersonalFields::Kind::Text && f.size > 0) {
      if (const qsizetype length = characters(f.trimmed ? text.trimmed() : text); length > f.size)
        return QStringLiteral("%1太长：最多 %2 个字，这里有 %3 个。").arg(column).arg(f.size).arg(length);
    }
    if (QString why = fieldFault(i, text, listed); !why.isEmpty()) return why;
  }
  return {};
}

std::optional<double> ageNumber(const QString& text) {
  static const QRegularExpression number(
      QStringLiteral("^\\s*([+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?)"));
  const QRegularExpressionMatch m = number.match(text);
  if (!m.hasMatch()) return 0.0;
  bool ok = false;
  const double v = m.captured(1).toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<QString> storeDate(const QString& text) {
  static const QRegularExpression form(
      QStringLiteral("^([0-9]{4})(?:([./-])([0-9]{1,2})\\2([0-9]{1,2})|年([0-9]{1,2})月([0-9]{1,2})日?)$"));
  const QRegularExpressionMatch m = form.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const bool chinese = m.captured(2).isEmpty();
  const QDate date(m.captured(1).toInt(), m.captured(chinese ? 5 : 3).toInt(), m.captured(chinese ? 6 : 4).toInt());
  if (!date.isValid()) return std::nullopt;
  return date.toString(QStringLiteral("yyyy-MM-dd"));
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
