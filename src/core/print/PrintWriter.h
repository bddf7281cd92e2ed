// The drawing operations of the print component (StartDoc … EndDoc), building a PrintDocument in
// millimetres. Used on its own to write a document without any window (tests, the command-line tool);
// CurtPrinter adds the preview, the printer and the toolbar on top of it.
#pragma once

#include "core/print/PrintDocument.h"

#include <QList>
#include <QStringList>

// A table to print with PrintGrid: the cell texts row by row and the column widths in mm.
// A window with a QTableWidget passes its texts and PrintGridData::pixelsToMm(columnWidth(c)).
struct PrintGridData {
  QList<QStringList> cells;    // rows of cell texts; a short row is filled up with empty cells
  QList<double> columnWidths;  // mm; a column without a width, or with one too small, fits its widest text
  int fixedRows = 1;           // heading rows at the top and heading columns at the left
  int fixedCols = 1;
  // A table that would break across pages but fits on one starts on a new page; a longer one never
  // leaves its headings with a single row at the foot of a page.
  bool keepTogether = false;
  static double pixelsToMm(double pixels) { return pixels * 25.4 / 96.0; }
};

class PrintWriter {
 public:
  PrintWriter();
  virtual ~PrintWriter() = default;

  // Begins a new document: 1 for the printer, 0 for the preview. Busy until EndDoc or StopDoc. FontSize
  // and TextStyle start again from the document font's size and 0.
  void StartDoc(int toPrinter);
  // Starts a page; the first output of a document starts one by itself when StartPage was not called.
  void StartPage();
  // A heading line in this point size, bold, centred across the body; the position moves to its end.
  void PrintTitle(const QString& text, double pointSize);
  // Text at the current position in FontSize; the position moves to its end. Text that would run past
  // the right margin first moves left, at most up to 2 mm after the output before it on the line; what
  // still does not fit continues at the left margin of the next line. A line that would run past the
  // bottom margin goes to a new page.
  void PrintText(const QString& text);
  // Ends the line: the next line starts `indent` mm from the left margin, one line down. The line is as
  // high as its tallest text or cell (or the FontSize line when empty), but at least `pitch` mm; `space`
  // mm more are added below it.
  void NewLine(double indent = 0, double space = 0, double pitch = 0);
  // The pitch of the lines a long text wraps onto, until the next NewLine sets its own (by default
  // the pitch of the last NewLine).
  void WrapPitch(double pitch) { lastPitch_ = pitch; }
  // Ends a table row: the next cell starts at x = left, `height` (+ `space`) mm below the row's top.
  void NewRow(double space, double left, double height);
  // One table cell with its top left corner at the current position; the position moves to its right
  // edge. Style bits: 4 ruled border, 1 text left-aligned (otherwise centred), 2 bold.
  void PrintCell(const QString& text, double width, double height, int style);
  // The picture at its own size with its top left corner at the current position. The position does
  // not move; output that would then start on top of the picture starts just below it instead.
  void PrintPicture(const QImage& picture);
  // The title (bold, titleSize points, centred over the table) and below it the table as a ruled grid,
  // from the current position, in FontSize. `padding` mm stand between a cell's text and its border,
  // every column is at least `minColumnWidth` mm wide, and with `shadeHeadings` the heading rows and
  // columns are bold on a light shade. A row that runs past the bottom margin goes to a new page, with
  // the heading rows repeated. Afterwards the position is at the left margin below the table.
  void PrintGrid(const PrintGridData& grid, const QString& title, double titleSize, double padding,
                 double minColumnWidth, bool shadeHeadings);
  // The title and the continuation head of the document begun (see PrintDocument); set after StartDoc.
  void setTitle(const QString& title) { building_.setTitle(title); }
  void setContinuationHead(const QString& text) { building_.setContinuationHead(text); }
  // Finishes the document (see finished()).
  void EndDoc();
  // Abandons the document in progress.
  void StopDoc();

  double TextWidth(const QString& text) const;
  double TextHeight(const QString& text) const;
  double FontSize() const { return fontSize_; }
  void setFontSize(double points);
  double CurrentX() const { return x_; }
  void setCurrentX(double mm) { x_ = mm; }
  double CurrentY() const { return lineTop_; }
  void setCurrentY(double mm);
  bool Busy() const { return busy_; }
  // Bit 4: text that runs past the right margin breaks where a line may break (at a blank, between
  // ideographs, after 、 or ，; never inside a number or a word, never before closing punctuation).
  // Other bits: no effect.
  int TextStyle() const { return textStyle_; }
  void setTextStyle(int style) { textStyle_ = style; }

  // The face of all text (its size is FontSize), the text colour, and the styles of the margin texts.
  void setDocumentFont(const QFont& font);
  QFont documentFont() const { return face_; }
  void setForeColor(const QColor& color) { color_ = color; }
  PageTextStyle& topTextStyle() { return topStyle_; }
  PageTextStyle& bottomTextStyle() { return bottomStyle_; }

  // The last finished document.
  const PrintDocument& document() const { return finished_; }
  bool savePdf(const QString& path, QString* error) const { return finished_.savePdf(path, error); }

 protected:
  // Called by EndDoc with the finished document; `toPrinter` as given to StartDoc.
  virtual void finished(bool toPrinter, PrintDocument& document);
  void setBusy(bool busy) { busy_ = busy; }
  // True once StopDoc was called after the last StartDoc (a print job in progress gives up).
  bool stopped() const { return stopped_; }

 private:
  PrintPage& page();
  void ensurePage();
  void breakPage();
  // Finds where an item of this size goes at the current position: below a picture it would cover,
  // on a new page when it would run past the bottom margin. Returns its top left in body mm.
  QPointF place(double width, double height);
  void add(PrintItem item, const QPointF& bodyPos);
  double lineHeightOf(double pointSize) const;
  void printRun(const QString& text, double pointSize, const QFont& face, bool centred);

  PrintDocument building_, finished_;
  PageTextStyle topStyle_, bottomStyle_;
  bool toPrinter_ = false;
  bool busy_ = false;
  bool stopped_ = false;
  QFont face_;
  QFont headingFace_;
  QColor color_ = Qt::black;
  double fontSize_ = 9;
  int textStyle_ = 0;
  int page_ = -1;
  double x_ = 0, lineTop_ = 0;
  double lineBottom_ = 0;  // bottom of the tallest item on the line; meaningful when lineUsed_
  double lineEnd_ = 0;     // right edge of the output on the line; meaningful when lineUsed_
  bool lineUsed_ = false;
  double lastPitch_ = 0;
};
