// Painting a recorded document; every length is converted to 1/100 mm painter units here and nowhere else.
#include "core/print/PrintDocument.h"

#include "core/base/WholeFile.h"
#include "core/print/Fonts.h"
#include "core/print/PdfRareText.h"

#include <QBuffer>

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QtMath>

namespace {
constexpr double kUnits = PrintDocument::kUnitsPerMm;
constexpr double kMmPerPoint = 25.4 / 72.0;

QRectF units(const QRectF& mm) { return {mm.x() * kUnits, mm.y() * kUnits, mm.width() * kUnits, mm.height() * kUnits}; }
}  // namespace

PrintDocument::PrintDocument() {
  topStyle_.font = Fonts::song(9);
  bottomStyle_.font = Fonts::song(9);
}

void PrintDocument::setMargins(double left, double top, double right, double bottom) {
  margins_[0] = left;
  margins_[1] = top;
  margins_[2] = right;
  margins_[3] = bottom;
}

QSizeF PrintDocument::bodySize() const {
  return {paper_.width() - margins_[0] - margins_[2], paper_.height() - margins_[1] - margins_[3]};
}

PrintPage& PrintDocument::addPage() {
  pages_.append(PrintPage{});
  return pages_.last();
}

void PrintDocument::setPageTexts(const QStringList& top, const QStringList& bottom) {
  topTexts_ = top;
  bottomTexts_ = bottom;
}

void PrintDocument::setPageTextStyles(const PageTextStyle& top, const PageTextStyle& bottom) {
  topStyle_ = top;
  bottomStyle_ = bottom;
}

QFont PrintDocument::unitFont(const QFont& face, double pointSize) {
  QFont f = face;
  f.setPixelSize(qMax(1, qRound(pointSize * kMmPerPoint * kUnits)));
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(false);
  return f;
}

double PrintDocument::textAdvance(const QFont& face, double pointSize, const QString& text) {
  return QFontMetricsF(unitFont(face, pointSize)).horizontalAdvance(text);
}

double PrintDocument::textWidth(const QFont& face, double pointSize, const QString& text) {
  return textAdvance(face, pointSize, text) / kUnits;
}

double PrintDocument::textHeight(const QFont& face, double pointSize) {
  return QFontMetricsF(unitFont(face, pointSize)).height() / kUnits;
}

double PrintDocument::ascent(const QFont& face, double pointSize) {
  return QFontMetricsF(unitFont(face, pointSize)).ascent() / kUnits;
}

QSizeF PrintDocument::pictureSize(const QImage& picture) {
  const double dpr = picture.devicePixelRatio() > 0 ? picture.devicePixelRatio() : 1.0;
  const double dpmX = picture.dotsPerMeterX() > 0 ? picture.dotsPerMeterX() : 3780.0;
  const double dpmY = picture.dotsPerMeterY() > 0 ? picture.dotsPerMeterY() : 3780.0;
  return {picture.width() / dpr / dpmX * 1000.0, picture.height() / dpr / dpmY * 1000.0};
}

void PrintDocument::paintPage(QPainter& painter, int index) const {
  if (index < 0 || index >= pages_.size()) return;
  painter.save();
  for (const PrintItem& item : pages_[index].items) {
    const QRectF r = units(item.rect);
    switch (item.kind) {
      case PrintItem::Kind::Picture: {
        // Shown much smaller than its pixels (the preview at a small zoom), a picture is scaled down
        // with averaging first; drawn straight, its thin lines break up into dots.
        const QSize onDevice = painter.deviceTransform().mapRect(r).size().toSize();
        if (onDevice.width() > 0 && onDevice.height() > 0 && onDevice.width() * 4 < item.picture.width() * 3)
          painter.drawImage(r, item.picture.scaled(onDevice, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        else
          painter.drawImage(r, item.picture);
        break;
      }
      case PrintItem::Kind::Rule:
        painter.setPen(QPen(item.color, 0.2 * kUnits));
        painter.drawLine(r.topLeft(), r.topRight());
        break;
      case PrintItem::Kind::Cell:
        if (item.fill.isValid()) painter.fillRect(r, item.fill);
        if (item.border) {
          painter.setPen(QPen(item.color, 0.2 * kUnits));
          painter.setBrush(Qt::NoBrush);
          painter.drawRect(r);
        }
        [[fallthrough]];
      case PrintItem::Kind::Text: {
        if (item.text.isEmpty()) break;
        const QFont font = unitFont(item.font, item.pointSize);
        const QFontMetricsF fm(font);
        const double width = item.advance >= 0 ? item.advance : fm.horizontalAdvance(item.text);
        double x = r.x() + item.padding * kUnits;
        if (item.align & Qt::AlignHCenter) x = r.x() + (r.width() - width) / 2;
        if (item.align & Qt::AlignRight) x = r.right() - width - item.padding * kUnits;
        const double y = item.kind == PrintItem::Kind::Cell ? r.y() + (r.height() - fm.height()) / 2 : r.y();
        painter.setFont(font);
        painter.setPen(item.color);
        painter.drawText(QPointF(x, y + fm.ascent()), item.text);
        break;
      }
    }
  }
  paintMarginTexts(painter, index);
  painter.restore();
}

void PrintDocument::paintMarginTexts(QPainter& painter, int index) const {
  auto band = [&](const QStringList& texts, const PageTextStyle& style, bool top) {
    bool any = false;
    for (const QString& t : texts) any = any || !t.isEmpty();
    if (!any) return;
    const double size = style.font.pointSizeF() > 0 ? style.font.pointSizeF() : 9;
    const QFont font = unitFont(style.font, size);
    const QFontMetricsF fm(font);
    const double left = (margins_[0] + style.inset) * kUnits;
    const double right = (paper_.width() - margins_[2] - style.inset) * kUnits;
    // The band sits in the middle of its margin; the rule lies between it and the body.
    const double margin = (top ? margins_[1] : margins_[3]) * kUnits;
    const double textTop = top ? (margin - fm.height()) / 2 : paper_.height() * kUnits - (margin + fm.height()) / 2;
    painter.setFont(font);
    painter.setPen(style.color);
    const int n = int(texts.size());
    for (int i = 0; i < n; ++i) {
      const double w = fm.horizontalAdvance(texts[i]);
      double x = left;
      if (n > 1 && i == n - 1) x = right - w;
      if (n == 3 && i == 1) x = (left + right - w) / 2;
      painter.drawText(QPointF(x, textTop + fm.ascent()), texts[i]);
    }
    if (style.rule) {
      const double y = top ? textTop + fm.height() + 0.8 * kUnits : textTop - 0.8 * kUnits;
      painter.setPen(QPen(style.color, 0.15 * kUnits));
      painter.drawLine(QPointF(left, y), QPointF(right, y));
    }
  };
  bool topSet = false;
  for (const QString& t : topTexts_) topSet = topSet || !t.isEmpty();
  if (!topSet && index > 0 && !continuationHead_.isEmpty())
    band({continuationHead_, QStringLiteral("第 %1 页 共 %2 页").arg(index + 1).arg(pageCount())}, topStyle_, true);
  else
    band(topTexts_, topStyle_, true);
  band(bottomTexts_, bottomStyle_, false);
}

bool PrintDocument::render(QPagedPaintDevice& device, QString* error) const { return render(device, error, nullptr); }

bool PrintDocument::render(QPagedPaintDevice& device, QString* error, const PdfRareText::Collector* rare) const {
  device.setPageLayout(QPageLayout(QPageSize(paper_, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()));
  QPainter painter;
  if (!painter.begin(&device)) {
    if (error) *error = QStringLiteral("无法开始打印输出。");
    return false;
  }
  const double scale = unitsScale(device.logicalDpiX());
  if (rare) {
    painter.scale(scale, scale);
    rare->drawFirst(painter);
  }
  const int pages = qMax(1, pageCount());  // an empty document still gives a blank page
  for (int i = 0; i < pages; ++i) {
    if (i > 0 && !device.newPage()) {
      painter.end();
      if (error) *error = QStringLiteral("无法开始新的一页。");
      return false;
    }
    painter.resetTransform();
    painter.scale(scale, scale);
    paintPage(painter, i);
  }
  if (!painter.end()) {
    if (error) *error = QStringLiteral("打印输出未能完成。");
    return false;
  }
  return true;
}

bool PrintDocument::savePdf(const QString& path, QString* error) const {
  PdfRareText::Collector rare;
  for (const PrintPage& page : pages_)
    for (const PrintItem& item : page.items)
      if (!item.text.isEmpty()) rare.add(item.text, unitFont(item.font, item.pointSize));
  for (const auto& [texts, style] : {std::pair{&topTexts_, &topStyle_}, std::pair{&bottomTexts_, &bottomStyle_}})
    for (const QString& t : *texts) rare.add(t, unitFont(style->font, 9));
  rare.add(continuationHead_, unitFont(topStyle_.font, 9));
  // Rendered in memory first: the file gets the rare characters' table entries before it is written.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  bool rendered = false;
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("MMPI-399"));
    writer.setTitle(title_);
    QString why;
    rendered = render(writer, &why, &rare);
  }
  if (!rendered) {
    if (error) *error = QStringLiteral("无法写入文件：%1").arg(path);
    return false;
  }
  return WholeFile::writeAll(
      path, rare.isEmpty() ? buffer.data() : PdfRareText::withCharacters(buffer.data(), rare.fonts()), error);
}
