// Building a document from the drawing operations: the current position, lines, rows and page breaks.
#include "core/print/PrintWriter.h"

#include "core/print/Fonts.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace {
constexpr double kLineSpacing = 1.25;  // a text line is this many times its type height
constexpr double kBelowPicture = 2;    // mm between a picture and output moved below it
constexpr double kCellPadding = 1;     // mm before left-aligned cell text
constexpr double kRunGap = 2;          // mm kept after earlier output when a text moves left to fit

PrintItem textItem(const QString& text, const QFont& face, double pointSize, double width, double height) {
  PrintItem item;
  item.kind = PrintItem::Kind::Text;
  item.rect = QRectF(0, 0, width, height);
  item.text = text;
  item.font = face;
  item.pointSize = pointSize;
  return item;
}
}  // namespace

PrintWriter::PrintWriter() : face_(Fonts::song(9)), headingFace_(Fonts::kai(9, true)) {
  topStyle_.font = Fonts::song(9);
  bottomStyle_.font = Fonts::song(9);
}

void PrintWriter::setDocumentFont(const QFont& font) {
  face_ = font;
  fontSize_ = font.pointSizeF() > 0 ? font.pointSizeF() : 9;
}

void PrintWriter::StartDoc(int toPrinter) {
  building_ = PrintDocument();
  toPrinter_ = toPrinter != 0;
  busy_ = true;
  stopped_ = false;
  page_ = -1;
  x_ = lineTop_ = lineBottom_ = 0;
  lineUsed_ = false;
  lastPitch_ = 0;
  fontSize_ = face_.pointSizeF() > 0 ? face_.pointSizeF() : 9;
  textStyle_ = 0;
}

void PrintWriter::StartPage() {
  if (page_ < 0)
    ensurePage();
  else if (!page().items.isEmpty())
    breakPage();
  x_ = 0;
  lineTop_ = 0;
  lineUsed_ = false;
}

void PrintWriter::ensurePage() {
  // The first page keeps the position set before it (CurrentY may be set before any output).
  if (page_ < 0) {
    building_.addPage();
    page_ = 0;
  }
}

PrintPage& PrintWriter::page() {
  ensurePage();
  return building_.page(page_);
}

void PrintWriter::breakPage() {
  building_.addPage();
  page_ = building_.pageCount() - 1;
  lineTop_ = 0;
  lineBottom_ = 0;
  lineUsed_ = false;
}

double PrintWriter::lineHeightOf(double pointSize) const {
  return PrintDocument::textHeight(face_, pointSize) * kLineSpacing;
}

QPointF PrintWriter::place(double width, double height) {
  ensurePage();
  const QPointF origin(building_.marginLeft(), building_.marginTop());
  for (bool moved = true; moved;) {
    moved = false;
    for (const PrintItem& item : page().items) {
      if (item.kind != PrintItem::Kind::Picture) continue;
      const QRectF pic = item.rect.translated(-origin);
      const bool across = x_ < pic.right() && x_ + width > pic.left();
      const bool down = lineTop_ < pic.bottom() && lineTop_ + height > pic.top();
      if (across && down) {
        lineTop_ = pic.bottom() + kBelowPicture;
        moved = true;
      }
    }
  }
  if (lineTop_ + height > building_.bodySize().height() && lineTop_ > 0) breakPage();
  return {x_, lineTop_};
}

void PrintWriter::add(PrintItem item, const QPointF& bodyPos) {
  item.rect.moveTopLeft(bodyPos + QPointF(building_.marginLeft(), building_.marginTop()));
  item.color = color_;
  double bottom = bodyPos.y();
  if (item.kind == PrintItem::Kind::Text) bottom += lineHeightOf(item.pointSize);
  if (item.kind == PrintItem::Kind::Cell) bottom += item.rect.height();
  if (item.kind != PrintItem::Kind::Picture) {
    const double end = bodyPos.x() + item.rect.width();
    lineBottom_ = lineUsed_ ? std::max(lineBottom_, bottom) : bottom;
    lineEnd_ = lineUsed_ ? std::max(lineEnd_, end) : end;
    lineUsed_ = true;
  }
  page().items.append(std::move(item));
}

void PrintWriter::printRun(const QString& text, double pointSize, const QFont& face, bool centred) {
  const double bodyWidth = building_.bodySize().width();
  const double height = PrintDocument::textHeight(face, pointSize);
  auto widthOf = [&](const QString& s) { return PrintDocument::textWidth(face, pointSize, s); };
  QString rest = text;
  if (const double over = widthOf(rest) - (bodyWidth - x_); over > 0) {
    const double slack = x_ - (lineUsed_ ? lineEnd_ + kRunGap : 0);
    if (slack > 0) x_ -= std::min(slack, over);
  }
  while (!rest.isEmpty()) {
    const double room = bodyWidth - x_;
    int fit = int(rest.size());
    if (widthOf(rest) > room + 1e-6) {
      int lo = 0, hi = int(rest.size());  // the longest prefix that fits
      while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (widthOf(rest.left(mid)) <= room + 1e-6)
          lo = mid;
        else
          hi = mid - 1;
      }
      fit = lo;
      if (fit > 0 && rest.at(fit - 1).isHighSurrogate()) --fit;
      if (fit == 0 && x_ > 0) {
        NewLine(0, 0, lastPitch_);
        continue;
      }
      if (fit == 0) fit = rest.at(0).isHighSurrogate() && rest.size() > 1 ? 2 : 1;
      if (textStyle_ & 4) {
        // The last place up to `fit` where the line may break (Unicode's line-breaking rules).
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, rest);
        breaks.setPosition(fit);
        const qsizetype at = breaks.isAtBoundary() ? fit : breaks.toPreviousBoundary();
        if (at > 0) fit = int(at);
      }
    }
    const QString part = rest.left(fit);
    rest = rest.mid(fit);
    const double width = widthOf(part);
    if (centred && rest.isEmpty() && x_ == 0) x_ = (bodyWidth - width) / 2;
    const QPointF at = place(width, height);
    add(textItem(part, face, pointSize, width, height), at);
    x_ = at.x() + width;
    if (!rest.isEmpty()) NewLine(0, 0, lastPitch_);
  }
}

void PrintWriter::PrintTitle(const QString& text, double pointSize) {
  QFont face = headingFace_;
  face.setBold(true);
  printRun(text, pointSize, face, true);
}

void PrintWriter::PrintText(const QString& text) { printRun(text, fontSize_, face_, false); }

void PrintWriter::NewLine(double indent, double space, double pitch) {
  const double natural = lineUsed_ ? lineBottom_ - lineTop_ : lineHeightOf(fontSize_);
  lineTop_ += std::max(natural, pitch) + space;
  x_ = indent;
  lineUsed_ = false;
  lastPitch_ = pitch;
}

void PrintWriter::NewRow(double space, double left, double height) {
  lineTop_ += height + space;
  x_ = left;
  lineUsed_ = false;
}

void PrintWriter::PrintCell(const QString& text, double width, double height, int style) {
  PrintItem item;
  item.kind = PrintItem::Kind::Cell;
  item.rect = QRectF(0, 0, width, height);
  item.text = text;
  item.font = face_;
  item.font.setBold(style & 2);
  item.pointSize = fontSize_;
  item.border = style & 4;
  item.align = (style & 1) ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter;
  item.padding = (style & 1) ? kCellPadding : 0;
  const QPointF at = place(width, height);
  add(std::move(item), at);
  x_ = at.x() + width;
}

void PrintWriter::PrintPicture(const QImage& picture) {
  if (picture.isNull()) return;
  const QSizeF size = PrintDocument::pictureSize(picture);
  PrintItem item;
  item.kind = PrintItem::Kind::Picture;
  item.rect = QRectF(QPointF(), size);
  item.picture = picture;
  add(std::move(item), place(size.width(), size.height()));
}

void PrintWriter::PrintGrid(const PrintGridData& grid, const QString& title, double titleSize, double padding,
                            double minColumnWidth, bool shadeHeadings) {
  ensurePage();
  int columns = 0;
  for (const QStringList& row : grid.cells) columns = std::max(columns, int(row.size()));
  auto heading = [&](int r, int c) { return r < grid.fixedRows || c < grid.fixedCols; };
  auto cellFace = [&](int r, int c) {
    QFont f = face_;
    f.setBold(shadeHeadings && heading(r, c));
    return f;
  };
  // Each text is measured once: for its column's width, and kept for centring it when painted.
  const QFont faces[2] = {cellFace(grid.fixedRows, grid.fixedCols), cellFace(0, 0)};
  auto faceOf = [&](int r, int c) { return faces[heading(r, c) ? 1 : 0]; };
  std::vector<std::vector<double>> advances(static_cast<size_t>(grid.cells.size()));
  for (int r = 0; r < grid.cells.size(); ++r)
    for (int c = 0; c < grid.cells[r].size(); ++c)
      advances[size_t(r)].push_back(PrintDocument::textAdvance(faceOf(r, c), fontSize_, grid.cells[r][c]));
  QList<double> widths(columns, 0.0);
  for (int c = 0; c < columns; ++c) {
    double w = c < grid.columnWidths.size() ? grid.columnWidths[c] : 0;
    for (int r = 0; r < grid.cells.size(); ++r)
      if (c < grid.cells[r].size())
        w = std::max(w, advances[size_t(r)][size_t(c)] / PrintDocument::kUnitsPerMm + 2 * padding);
    widths[c] = std::max(w, minColumnWidth);
  }
  double total = 0;
  for (double w : widths) total += w;
  const double bodyWidth = building_.bodySize().width();
  const double left = x_ + total > bodyWidth ? std::max(0.0, bodyWidth - total) : x_;

  if (!title.isEmpty()) {
    QFont face = headingFace_;
    face.setBold(true);
    const double width = PrintDocument::textWidth(face, titleSize, title);
    const double height = PrintDocument::textHeight(face, titleSize);
    x_ = std::max(0.0, left + (total - width) / 2);
    const QPointF at = place(width, height);
    add(textItem(title, face, titleSize, width, height), at);
    lineTop_ = at.y() + height * kLineSpacing + padding;
  }

  const double rowHeight = PrintDocument::textHeight(face_, fontSize_) + 2 * padding;
  auto emitRow = [&](int r, double y) {
    double x = left;
    for (int c = 0; c < columns; ++c) {
      PrintItem item;
      item.kind = PrintItem::Kind::Cell;
      item.rect = QRectF(0, 0, widths[c], rowHeight);
      item.text = c < grid.cells[r].size() ? grid.cells[r][c] : QString();
      if (c < grid.cells[r].size()) item.advance = advances[size_t(r)][size_t(c)];
      item.font = faceOf(r, c);
      item.pointSize = fontSize_;
      item.border = true;
      item.align = Qt::AlignCenter;
      if (shadeHeadings && heading(r, c)) item.fill = QColor(0xE8, 0xE8, 0xE8);
      add(std::move(item), QPointF(x, y));
      x += widths[c];
    }
  };
  for (int r = 0; r < grid.cells.size(); ++r) {
    x_ = left;
    lineUsed_ = false;
    const int before = page_;
    double y = place(total, rowHeight).y();
    if (r == 0 && grid.keepTogether && y > 0) {
      // A table that fits a page starts on a new one rather than break; a longer one breaks, but never
      // with its headings and a single row at the foot of a page.
      const double bodyHeight = building_.bodySize().height(), need = grid.cells.size() * rowHeight;
      const double least = std::min<double>(grid.cells.size(), grid.fixedRows + 2) * rowHeight;
      if (y + need > bodyHeight && (need <= bodyHeight || y + least > bodyHeight)) {
        breakPage();
        x_ = left;
        y = place(total, rowHeight).y();
      }
    }
    if (page_ != before && r >= grid.fixedRows) {
      for (int h = 0; h < grid.fixedRows && h < grid.cells.size(); ++h, y += rowHeight) emitRow(h, y);
    }
    emitRow(r, y);
    lineTop_ = y + rowHeight;
  }
  x_ = 0;
  lineUsed_ = false;
}

void PrintWriter::EndDoc() {
  if (!busy_) return;
  ensurePage();
  building_.setPageTextStyles(topStyle_, bottomStyle_);
  PrintDocument done = std::move(building_);
  building_ = PrintDocument();
  page_ = -1;
  finished(toPrinter_, done);
  busy_ = false;
}

void PrintWriter::StopDoc() {
  stopped_ = true;
  building_ = PrintDocument();
  page_ = -1;
  busy_ = false;
}

void PrintWriter::finished(bool, PrintDocument& document) { finished_ = document; }

double PrintWriter::TextWidth(const QString& text) const { return PrintDocument::textWidth(face_, fontSize_, text); }

double PrintWriter::TextHeight(const QString&) const { return PrintDocument::textHeight(face_, fontSize_); }

void PrintWriter::setFontSize(double points) {
  if (points > 0) fontSize_ = points;
}

void PrintWriter::setCurrentY(double mm) {
  lineTop_ = mm;
  lineUsed_ = false;
}
