// Characters outside the Basic Multilingual Plane (a rare name character such as 𠮷) in the PDFs the
// program writes. Qt's PDF writer draws them but leaves them out of each font's table from glyphs back
// to text (ToUnicode), so a reader that copies or searches the text loses them. The writer here draws
// each such character first, off the page, so that it takes the first glyph numbers of the font it
// falls to; the missing entries are then added to the written file.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QString>

class QPainter;

namespace PdfRareText {

// The characters of one font, in the order they were first drawn.
struct FontCharacters {
  QString fontKey;  // the font's family and style, letters and digits only, lower case
  QList<char32_t> characters;
};

class Collector {
 public:
  // Notes the rare characters of a text drawn in this font.
  void add(const QString& text, const QFont& font);
  // Draws each noted character once, outside the page, in the font that showed it. Called before
  // anything else is drawn on the device.
  void drawFirst(QPainter& painter) const;
  // The characters each font got from drawFirst, in glyph order.
  QList<FontCharacters> fonts() const { return fonts_; }
  bool isEmpty() const { return fonts_.isEmpty(); }

 private:
  struct Drawn {
    QFont font;
    char32_t character;
  };
  QList<Drawn> drawn_;
  QList<FontCharacters> fonts_;
};

// The PDF with the characters added to the ToUnicode table of each font (a Type0 font whose name
// matches fontKey): glyph 1 onward, as drawFirst made them. Unchanged where nothing matches.
QByteArray withCharacters(const QByteArray& pdf, const QList<FontCharacters>& fonts);

}  // namespace PdfRareText
