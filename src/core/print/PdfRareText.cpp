// Keeping rare characters in the text of the PDFs Qt writes.
#include "core/print/PdfRareText.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>

namespace PdfRareText {
namespace {
QString keyOf(const QString& text) {
  QString key;
  for (const QChar c : text)
    if (c.isLetterOrNumber()) key += c.toLower();
  return key;
}

// The font a character falls to when drawn in `font`; empty when none shows it.
QString fallbackKey(char32_t character, const QFont& font) {
  QTextLayout layout(QString::fromUcs4(&character, 1), font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QRawFont raw = run.rawFont();
    if (raw.isValid()) return keyOf(raw.familyName() + raw.styleName());
  }
  return {};
}

// Replaces `length` bytes at `at` and moves every offset of the cross-reference table (and the
// table's own) that lies behind them.
bool replaceAt(QByteArray& pdf, qsizetype at, qsizetype length, const QByteArray& bytes) {
  static const QRegularExpression start(QStringLiteral("startxref\\s+(\\d+)\\s+%%EOF\\s*$"));
  const QRegularExpressionMatch m = start.match(QString::fromLatin1(pdf.right(64)));
  if (!m.hasMatch()) return false;
  const qsizetype tail = pdf.size() - qMin<qsizetype>(64, pdf.size());
  const qsizetype xref = m.captured(1).toLongLong();
  if (xref <= at || !pdf.mid(xref).startsWith("xref")) return false;
  const qsizetype delta = bytes.size() - length;
  // "xref\n0 N\n" and then N entries of 20 bytes, "oooooooooo ggggg n \n".
  const qsizetype head = pdf.indexOf('\n', pdf.indexOf('\n', xref) + 1) + 1;
  const int entries =
      pdf.mid(pdf.indexOf('\n', xref) + 1, head - pdf.indexOf('\n', xref) - 2).split(' ').value(1).toInt();
  for (int i = 0; i < entries; ++i) {
    const qsizetype e = head + qsizetype(i) * 20;
    if (e + 20 > pdf.size() || pdf.at(e + 17) != 'n') continue;
    const qlonglong offset = pdf.mid(e, 10).toLongLong();
    if (offset > at) pdf.replace(e, 10, QByteArray::number(offset + delta).rightJustified(10, '0'));
  }
  const qsizetype numberAt = tail + m.capturedStart(1);
  pdf.replace(numberAt, m.capturedLength(1), QByteArray::number(xref + delta));
  pdf.replace(at, length, bytes);
  return true;
}
}  // namespace

void Collector::add(const QString& text, const QFont& font) {
  for (const char32_t c : text.toUcs4()) {
    if (c < 0x10000) continue;
    const QString key = fallbackKey(c, font);
    if (key.isEmpty()) continue;
    auto it = std::find_if(fonts_.begin(), fonts_.end(), [&](const FontCharacters& f) { return f.fontKey == key; });
    if (it == fonts_.end()) it = fonts_.insert(fonts_.end(), FontCharacters{key, {}});
    if (it->characters.contains(c)) continue;
    it->characters << c;
    drawn_.append({font, c});
  }
}

void Collector::drawFirst(QPainter& painter) const {
  painter.save();
  for (const Drawn& d : drawn_) {
    painter.setFont(d.font);
    painter.drawText(QPointF(-1e6, -1e6), QString::fromUcs4(&d.character, 1));
  }
  painter.restore();
}

QByteArray withCharacters(const QByteArray& pdf, const QList<FontCharacters>& fonts) {
  QByteArray out = pdf;
  static const QRegularExpression type0(
      QStringLiteral("<< /Type /Font\\n/Subtype /Type0\\n/BaseFont /([^\\n]+)\\n[^>]*?/ToUnicode (\\d+) 0 R>>"));
  for (const FontCharacters& f : fonts) {
    for (const QRegularExpressionMatch& m : type0.globalMatch(QString::fromLatin1(out))) {
      if (!keyOf(m.captured(1)).startsWith(f.fontKey) &&
          !f.fontKey.startsWith(keyOf(m.captured(1).section(QLatin1Char('-'), 0, 0))))
        continue;
      // The font's ToUnicode stream: "N 0 obj\n<< /Length L >>\nstream\n…endcmap".
      const QByteArray object = "\n" + m.captured(2).toLatin1() + " 0 obj\n<< /Length ";
      const qsizetype at = out.indexOf(object);
      if (at < 0) continue;
      const qsizetype lengthAt = at + object.size();
      const qsizetype lengthEnd = out.indexOf(' ', lengthAt);
      const qsizetype end = out.indexOf("endcmap", lengthEnd);
      if (lengthEnd < 0 || end < 0) continue;
      QByteArray entries = QByteArray::number(f.characters.size()) + " beginbfchar\n";
      for (int i = 0; i < f.characters.size(); ++i) {
        const QString text = QString::fromUcs4(&f.characters[i], 1);
        QByteArray hex;
        for (const QChar u : text) hex += QByteArray::number(u.unicode(), 16).rightJustified(4, '0').toUpper();
        entries += "<" + QByteArray::number(i + 1, 16).rightJustified(4, '0').toUpper() + "> <" + hex + ">\n";
      }
      entries += "endbfchar\n";
      const qlonglong length = out.mid(lengthAt, lengthEnd - lengthAt).toLongLong();
      // The entries first (they lie behind the length), then the longer length.
      if (!replaceAt(out, end, 0, entries) ||
          !replaceAt(out, lengthAt, lengthEnd - lengthAt, QByteArray::number(length + entries.size())))
        return pdf;
      break;
    }
  }
  return out;
}

}  // namespace PdfRareText
