// Code type, line index and reading of the analysis file.
#include "report/AnalysisText.h"

#include "scoring/Scoring.h"
#include "store/DataFolder.h"
#include "store/DataSet.h"

#include <QFile>

namespace Analysis {

QString invalidProtocolText() { return QStringLiteral(" 本次测试无效度，建议重测。"); }

QString missingFileText() { return QStringLiteral("（未能读取报告分析文本文件 data，本报告暂无分析文字。）"); }

TopScales topScales(const ReportViewRecord& view) {
  const auto t = [&](int p) { return view.t_cn[p - 1]; };
  TopScales top;
  top.highest = 4;
  for (int p = 5; p <= 13; ++p)
    if (t(p) > t(top.highest)) top.highest = p;
  top.second = top.highest == 4 ? 5 : 4;
  for (int p = top.second + 1; p <= 13; ++p)
    if (p != top.highest && t(p) > t(top.second)) top.second = p;
  return top;
}

int codeDigit(int position) {
  static constexpr int digits[10] = {3, 2, 1, 4, 5, 6, 7, 8, 9, 0};
  return position >= 4 && position <= 13 ? digits[position - 4] : -1;
}

QString CodeType(int firstDigit, int secondDigit) {
  int a = firstDigit, b = secondDigit;
  if (a == 0 || (b != 0 && b < a)) std::swap(a, b);
  return QString::number(a) + QString::number(b);
}

QString CodeType(const ReportViewRecord& view) {
  const TopScales top = topScales(view);
  return CodeType(codeDigit(top.highest), codeDigit(top.second));
}

int AnalysisLineIndex(const QString& codeType) {
  if (codeType.size() != 2 || !codeType[0].isDigit() || !codeType[1].isDigit()) return 0;
  const int a = codeType[0].digitValue();
  const int b = codeType[1].digitValue() == 0 ? 10 : codeType[1].digitValue();
  if (a < 1 || a >= b) return 0;
  return (a - 1) * (20 - a) / 2 + (b - a);
}

bool readAnalysisFile(const QString& path, QStringList* lines) {
  lines->clear();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QString text = DataSetFiles::decodeText(file.readAll());
  if (file.error() != QFileDevice::NoError) return false;
  qsizetype start = 0;
  while (lines->size() < kLines && start < text.size()) {
    qsizetype end = text.indexOf(QLatin1Char('\n'), start);
    if (end < 0) end = text.size();
    QString line = text.mid(start, end - start);
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    lines->append(line);
    start = end + 1;
  }
  return true;
}

QString SelectAnalysisText(const ReportViewRecord& view, const CurrentTestRecord& test, const QString& path) {
  if (!Scoring::IsValidProtocol(test.raw, test.t_cn, test.unanswered)) return invalidProtocolText();
  QStringList lines;
  if (!readAnalysisFile(path, &lines)) return missingFileText();
  const int line = AnalysisLineIndex(CodeType(view));
  return line >= 1 && line <= lines.size() ? lines[line - 1] : QString();
}

QString SelectAnalysisText(const ReportViewRecord& view, const CurrentTestRecord& test) {
  return SelectAnalysisText(view, test, DataFolder::analysisFile());
}

}  // namespace Analysis
