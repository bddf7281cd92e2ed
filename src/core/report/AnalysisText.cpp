// Code type, line index and reading of the analysis file.
#include "core/report/AnalysisText.h"

#include "core/scoring/CodeType.h"
#include "core/scoring/Scoring.h"
#include "core/store/DataFolder.h"
#include "core/store/DataSet.h"

#include <QFile>

namespace Analysis {

QString invalidProtocolText() { return QStringLiteral(" 本次测试无效度，建议重测。"); }

QString missingFileText() { return QStringLiteral("（未能读取报告分析文本文件 data，本报告暂无分析文字。）"); }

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
  const int line = CodeTypes::AnalysisLineIndex(CodeTypes::CodeType(view.t_cn));
  return line >= 1 && line <= lines.size() ? lines[line - 1] : QString();
}

QString SelectAnalysisText(const ReportViewRecord& view, const CurrentTestRecord& test) {
  return SelectAnalysisText(view, test, DataFolder::analysisFile());
}

}  // namespace Analysis
