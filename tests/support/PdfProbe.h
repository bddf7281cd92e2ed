// Reading a PDF back with poppler's command-line tools: its words with their boxes, its text, a picture.
#pragma once

#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>

struct PdfWord {
  int page = 0;  // 1-based
  QString text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // mm from the page's top left
};

inline QByteArray runTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
  return p.readAllStandardOutput();
}

// Every word, in reading order on the paper.
inline QList<PdfWord> pdfWords(const QString& pdf) {
  const QString xml =
      QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
  static const QRegularExpression token(QStringLiteral(
      "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
  QList<PdfWord> out;
  int page = 0;
  auto mm = [](const QString& pt) { return pt.toDouble() * 25.4 / 72.0; };
  for (auto it = token.globalMatch(xml); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(0).startsWith(QStringLiteral("<page"))) {
      ++page;
      continue;
    }
    QString text = m.captured(5);
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    const PdfWord word{page, text, mm(m.captured(1)), mm(m.captured(2)), mm(m.captured(3)), mm(m.captured(4))};
    // poppler splits a run at every change between Chinese and Latin letters; a printed text run
    // is one word again when its pieces touch on the same line.
    if (!out.isEmpty() && out.last().page == page && qAbs(out.last().yMin - word.yMin) < 0.2 &&
        qAbs(word.xMin - out.last().xMax) < 0.05) {
      out.last().text += word.text;
      out.last().xMax = word.xMax;
      out.last().yMax = std::max(out.last().yMax, word.yMax);
    } else {
      out.append(word);
    }
  }
  // Reading order on the paper: page, then line from the top, then left to right.
  std::stable_sort(out.begin(), out.end(), [](const PdfWord& a, const PdfWord& b) {
    if (a.page != b.page) return a.page < b.page;
    if (qAbs(a.yMin - b.yMin) > 0.3) return a.yMin < b.yMin;
    return a.xMin < b.xMin;
  });
  return out;
}

inline int pdfPageCount(const QString& pdf) {
  const QString xml =
      QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
  return int(xml.count(QStringLiteral("<page ")));
}

// The page's text as poppler lays it out, lines joined by "\n".
inline QString pdfText(const QString& pdf) {
  return QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
}

// The first word containing `text` (on any page), or a word with page 0.
inline PdfWord findWord(const QList<PdfWord>& words, const QString& text, int from = 0) {
  for (int i = from; i < words.size(); ++i)
    if (words[i].text.contains(text)) return words[i];
  return {};
}

// Renders the first page to `<base>.png` at this resolution.
inline bool pdfToPng(const QString& pdf, const QString& base, int dpi = 100) {
  QProcess p;
  p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                       QStringLiteral("-singlefile"), pdf, base});
  return p.waitForFinished(60000) && p.exitCode() == 0;
}
