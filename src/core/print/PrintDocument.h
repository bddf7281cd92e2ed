// A printed document as recorded: pages of drawing items in millimetres, painted the same way to the
// preview, a printer or a PDF file.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;
class QPagedPaintDevice;
namespace PdfRareText {
class Collector;
}

// Font and colour of the texts printed in the page margins (see PrintDocument::setPageTexts).
struct PageTextStyle {
  QFont font;
  QColor color = Qt::black;
  int rule = 1;   // non-zero: a hairline separates the margin texts from the page body
  int inset = 0;  // millimetres the margin texts stand in from the left and right margins
};

struct PrintItem {
  enum class Kind { Text, Cell, Picture, Rule };
  Kind kind = Kind::Text;
  QRectF rect;  // mm from the paper's top left corner
  QString text;
  QFont font;  // family, weight, style; the size is pointSize
  double pointSize = 9;
  QColor color = Qt::black;
  QColor fill;  // cells: background, invalid for none
  bool border = false;
  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
  double padding = 0;  // cells: room between border and left-aligned text
  QImage picture;
  // The text's advance in the document's drawing units (textAdvance) when its maker measured it
  // already; below 0 when it is measured at painting.
  double advance = -1;
};

struct PrintPage {
  QList<PrintItem> items;
};

class PrintDocument {
 public:
  PrintDocument();

  QSizeF paperSize() const { return paper_; }  // mm, A4 portrait unless changed
  void setPaperSize(QSizeF mm) { paper_ = mm; }
  // Margins in mm: left, top, right, bottom of the printable body.
  double marginLeft() const { return margins_[0]; }
  double marginTop() const { return margins_[1]; }
  double marginRight() const { return margins_[2]; }
  double marginBottom() const { return margins_[3]; }
  void setMargins(double left, double top, double right, double bottom);
  QSizeF bodySize() const;

  const QList<PrintPage>& pages() const { return pages_; }
  int pageCount() const { return int(pages_.size()); }
  PrintPage& addPage();
  PrintPage& page(int index) { return pages_[index]; }
  bool isEmpty() const { return pages_.isEmpty(); }
  void clear() { pages_.clear(); }

  // Texts shown on every page: up to two in the top margin (left, right), up to three in the bottom
  // margin (left, centre, right). Empty texts are not printed.
  void setPageTexts(const QStringList& top, const QStringList& bottom);
  void setPageTextStyles(const PageTextStyle& top, const PageTextStyle& bottom);
  // A text shown in the top margin of every page after the first (where no top page text is set),
  // with "第 N 页 共 M 页" at the right: who and what a loose page belongs to.
  void setContinuationHead(const QString& text) { continuationHead_ = text; }
  QString continuationHead() const { return continuationHead_; }
  // The document's title: the PDF's Title, the printer's job name.
  void setTitle(const QString& title) { title_ = title; }
  QString title() const { return title_; }

  // Paints page `index` with the painter's units in millimetres already set up (see mmTransform).
  void paintPage(QPainter& painter, int index) const;
  // Paints every page onto a printer or PDF writer, one device page each; the device's page layout
  // is set to this paper with no margins of its own.
  bool render(QPagedPaintDevice& device, QString* error) const;
  // A PDF file, whole or not at all, whose text keeps every character drawn (see PdfRareText).
  bool savePdf(const QString& path, QString* error) const;

  // Fonts sized so that one painter unit is 1/100 mm: measuring and painting agree on every device.
  static QFont unitFont(const QFont& face, double pointSize);
  static double textWidth(const QFont& face, double pointSize, const QString& text);
  static constexpr double kUnitsPerMm = 100.0;  // the drawing units of painting, per mm
  // The same width in those units (the width is this over kUnitsPerMm), as a PrintItem keeps it.
  static double textAdvance(const QFont& face, double pointSize, const QString& text);
  static double textHeight(const QFont& face, double pointSize);
  static double ascent(const QFont& face, double pointSize);
  // The painter scale for a device of this resolution (dots per inch) in painter units of 1/100 mm.
  static double unitsScale(double dpi) { return dpi / 2540.0; }
  // A picture's own size in mm, from its resolution (96 dpi when it carries none).
  static QSizeF pictureSize(const QImage& picture);

 private:
  void paintMarginTexts(QPainter& painter, int index) const;
  bool render(QPagedPaintDevice& device, QString* error, const PdfRareText::Collector* rare) const;

  QSizeF paper_{210, 297};
  double margins_[4] = {15, 15, 15, 15};
  QList<PrintPage> pages_;
  QStringList topTexts_, bottomTexts_;
  PageTextStyle topStyle_, bottomStyle_;
  QString continuationHead_, title_;
};
