// Drawing the profile chart with QPainter; geometry is worked out in twips and drawn in pixels.
#include "core/report/ProfileChart.h"

#include "core/base/FactorOrder.h"
#include "core/print/Fonts.h"
#include "core/print/Twips.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr double kTwipsPerPixel = 15.0;

QPointF px(double xTwips, double yTwips) { return {xTwips / kTwipsPerPixel, yTwips / kTwipsPerPixel}; }

class Pen {
 public:
  Pen(QPainter& p, const QFontMetricsF& fm) : p_(p), fm_(fm) {}
  void line(double x1, double y1, double x2, double y2) { p_.drawLine(px(x1, y1), px(x2, y2)); }
  // Text with its top left corner at (x, y).
  void print(double x, double y, const QString& text) {
    const QPointF at = px(x, y);
    p_.drawText(QPointF(at.x(), at.y() + fm_.ascent()), text);
  }
  double textWidth(const QString& text) const { return fm_.horizontalAdvance(text) * kTwipsPerPixel; }
  double textHeight() const { return fm_.height() * kTwipsPerPixel; }

 private:
  QPainter& p_;
  const QFontMetricsF& fm_;
};
}  // namespace

QSize chartDesignSize() { return {twips(8055), twips(4335)}; }

QImage makeChartCanvas(QSize pixels) {
  QImage image(pixels, QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);  // 96 dpi, so that an 8-point type has the same size everywhere
  image.setDotsPerMeterY(3780);
  image.fill(Qt::white);
  return image;
}

ChartFrame makeChartFrame(float widthTwips, float heightTwips) {
  const float w = widthTwips / 1000.0f;
  const float h = heightTwips / 1000.0f;
  ChartFrame f;
  f.x0 = 100 * w;
  f.y0 = 850 * h;
  f.dx = (900 * w - f.x0 - 50 * w) / 14;
  f.dy = (f.y0 - 100 * h - 80 * h) / 100;
  return f;
}

ChartFrame chartFrameOf(const QImage& canvas) {
  return makeChartFrame(float(canvas.width() / canvas.devicePixelRatio() * kTwipsPerPixel),
                        float(canvas.height() / canvas.devicePixelRatio() * kTwipsPerPixel));
}

QPointF ChartPoint(const ChartFrame& frame, int position, double t) {
  return {double(frame.x0) + position * double(frame.dx), double(frame.y0) - t * double(frame.dy)};
}

ChartFrame DrawProfileChart(QImage& canvas, const ReportViewRecord& view) {
  canvas.fill(Qt::white);
  const float w = float(canvas.width() / canvas.devicePixelRatio() * kTwipsPerPixel) / 1000.0f;
  const float h = float(canvas.height() / canvas.devicePixelRatio() * kTwipsPerPixel) / 1000.0f;
  const ChartFrame frame = chartFrameOf(canvas);
  const double x0 = frame.x0, y0 = frame.y0, dx = frame.dx, dy = frame.dy;
  const double xEnd = 900 * w, yTop = 100 * h;

  QPainter painter(&canvas);
  painter.setPen(QPen(Qt::black, 1));
  QFont font = Fonts::song(8);
  painter.setFont(font);
  const QFontMetricsF fm(font, &canvas);
  Pen pen(painter, fm);

  pen.line(x0, y0, xEnd, y0);
  pen.line(x0, y0, x0, yTop);
  pen.line(x0, yTop, x0 - 5 * w, yTop + 30 * h);
  pen.line(x0, yTop, x0 + 5 * w, yTop + 30 * h);
  pen.line(xEnd, y0, xEnd - 10 * w, y0 + 10 * h);
  pen.line(xEnd, y0, xEnd - 10 * w, y0 - 10 * h);

  // Every label is placed as if it were as wide as "Pt", centred under its position.
  const double halfLabel = pen.textWidth(QStringLiteral("Pt")) / 2;
  for (int k = 1; k <= 14; ++k) {
    const double x = x0 + (k - 1) * dx;
    if (k <= 13) pen.print(x + dx - halfLabel, y0 + 0.5 * dy, QString::fromLatin1(FactorOrder::kProfileLabels[k - 1]));
    // A scale plotted with its K-corrected T-score says so under its name ("+0.5K").
    const QString suffix = k <= 13 ? view.kSuffix[size_t(FactorOrder::displayAtProfile(k - 1))] : QString();
    if (!suffix.isEmpty()) pen.print(x + dx - pen.textWidth(suffix) / 2, y0 + 0.5 * dy + pen.textHeight(), suffix);
    pen.line(x, y0, x, y0 - 20 * h);
  }
  pen.print(x0 + 13 * dx, y0 + 3 * dy, QStringLiteral("MMPI各因子"));

  const double halfDigits = pen.textHeight() / 2;
  for (int v = 0; v <= 100; v += 10) {
    const double y = y0 - v * dy;
    pen.print(x0 - dx, y - halfDigits, QLatin1Char(' ') + QString::number(v));
    pen.line(x0, y, x0 + 10 * w, y);
  }
  pen.print(x0 - 1.2 * dx, y0 - 115 * dy, QStringLiteral("中国T分"));

  // Two broken lines, L–F–K and Hs–D–Hy–Pd–Mf–Pa–Pt–Sc–Ma–Si; HS (view position 6) stands under
  // the label "Hs" and HY (view position 4) under "Hy".
  painter.setRenderHint(QPainter::Antialiasing);
  const auto t = [&](int p) { return double(view.t_cn[p - 1]); };
  auto point = [&](int position, double value) {
    const QPointF c = ChartPoint(frame, position, value);
    return px(c.x(), c.y());
  };
  painter.drawPolyline(QPolygonF{point(1, t(1)), point(2, t(2)), point(3, t(3))});
  QPolygonF clinical{point(4, t(6)), point(5, t(5)), point(6, t(4)), point(7, t(7))};
  for (int p = 8; p <= FactorOrder::kDisplay; ++p) clinical << point(p, t(p));
  painter.drawPolyline(clinical);
  return frame;
}
