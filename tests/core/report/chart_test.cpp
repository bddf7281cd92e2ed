// The profile chart: its frame, where the points fall, the two broken lines, and a redraw.
#include "core/report/ProfileChart.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QColor>

namespace {
ReportViewRecord flatView(int t) {
  ReportViewRecord v;
  v.t_cn.fill(int16_t(t));
  return v;
}

QPoint pixel(QPointF twipsPoint) { return {int(twipsPoint.x() / 15.0), int(twipsPoint.y() / 15.0)}; }

// The darkest grey level within a few pixels of a canvas point in twips.
int darkestNear(const QImage& image, QPointF twipsPoint, int radius = 1) {
  const QPoint c = pixel(twipsPoint);
  int darkest = 255;
  for (int y = c.y() - radius; y <= c.y() + radius; ++y)
    for (int x = c.x() - radius; x <= c.x() + radius; ++x)
      if (image.rect().contains(x, y)) darkest = std::min(darkest, qGray(image.pixel(x, y)));
  return darkest;
}

QPointF between(const ChartFrame& f, int a, int b, double t) { return (ChartPoint(f, a, t) + ChartPoint(f, b, t)) / 2; }
}  // namespace

TEST(ProfileChart, FrameOfTheChartBox) {
  const ChartFrame f = makeChartFrame(8055, 4335);
  EXPECT_FLOAT_EQ(f.x0, 805.5f);
  EXPECT_FLOAT_EQ(f.y0, 3684.75f);
  EXPECT_NEAR(f.dx, 431.518, 0.001);
  EXPECT_NEAR(f.dy, 29.0445, 0.0001);
  EXPECT_EQ(chartDesignSize(), QSize(537, 289));

  QImage canvas = makeChartCanvas();
  const ChartFrame drawn = DrawProfileChart(canvas, flatView(50));
  EXPECT_FLOAT_EQ(drawn.x0, f.x0);
  EXPECT_FLOAT_EQ(drawn.y0, f.y0);
  EXPECT_FLOAT_EQ(drawn.dx, f.dx);
  EXPECT_FLOAT_EQ(drawn.dy, f.dy);
  EXPECT_NEAR(ChartPoint(drawn, 1, 0).x(), 805.5 + 431.518, 0.01);
  EXPECT_NEAR(ChartPoint(drawn, 1, 0).y(), 3684.75, 0.01);                     // T 0 on the horizontal axis
  EXPECT_NEAR(ChartPoint(drawn, 13, 100).y(), 3684.75 - 100 * 29.0445, 0.01);  // T 100 at the top tick
  EXPECT_NEAR(ChartPoint(drawn, 13, 100).x(), 805.5 + 13 * 431.518, 0.01);
  EXPECT_NEAR(ChartPoint(drawn, 5, -10).y(), 3684.75 + 290.445, 0.01);
}

TEST(ProfileChart, AxesAndTwoBrokenLines) {
  QImage canvas = makeChartCanvas();
  const ChartFrame f = DrawProfileChart(canvas, flatView(50));
  // The horizontal axis from X0 to Xend, the vertical one from Y0 up to Ytop.
  for (double x = f.x0 + 20; x < 900 * 8.055 - 20; x += 100) ASSERT_LT(darkestNear(canvas, {x, f.y0}, 0), 100) << x;
  for (double y = f.y0 - 20; y > 100 * 4.335 + 20; y -= 100) ASSERT_LT(darkestNear(canvas, {f.x0, y}, 0), 100) << y;
  // Equal scores: horizontal segments L–F–K and Hs–…–Si, a gap between K and Hs.
  EXPECT_LT(darkestNear(canvas, between(f, 1, 2, 50), 0), 100);
  EXPECT_LT(darkestNear(canvas, between(f, 2, 3, 50), 0), 100);
  EXPECT_EQ(darkestNear(canvas, between(f, 3, 4, 50), 2), 255);
  for (int p = 4; p < 13; ++p) EXPECT_LT(darkestNear(canvas, between(f, p, p + 1, 50), 0), 100) << p;
  // Nothing beyond Si.
  EXPECT_EQ(darkestNear(canvas, between(f, 13, 14, 50), 2), 255);
}

TEST(ProfileChart, HsAndHyStandUnderTheirLabelsAndScoresBeyondTheTicks) {
  ReportViewRecord v = flatView(50);
  v.t_cn[3] = 90;    // HY, report position 4
  v.t_cn[5] = 20;    // HS, report position 6
  v.t_cn[12] = 120;  // Si above the top tick
  v.t_cn[0] = 0;     // L on the axis
  QImage canvas = makeChartCanvas();
  const ChartFrame f = DrawProfileChart(canvas, v);
  EXPECT_LT(darkestNear(canvas, ChartPoint(f, 4, 20)), 128);  // "Hs" shows HS
  EXPECT_LT(darkestNear(canvas, ChartPoint(f, 6, 90)), 128);  // "Hy" shows HY
  EXPECT_EQ(darkestNear(canvas, ChartPoint(f, 4, 90), 2), 255);
  EXPECT_EQ(darkestNear(canvas, ChartPoint(f, 6, 20), 2), 255);
  EXPECT_LT(darkestNear(canvas, ChartPoint(f, 13, 120)), 128);
  EXPECT_LT(ChartPoint(f, 13, 120).y(), ChartPoint(f, 13, 100).y());
  EXPECT_LT(darkestNear(canvas, (ChartPoint(f, 1, 0) + ChartPoint(f, 2, 50)) / 2), 128);
}

TEST(ProfileChart, RedrawGivesTheSameImage) {
  ReportViewRecord a = flatView(50);
  a.t_cn = {36, 28, 51, 45, 61, 44, 49, 66, 43, 47, 42, 58, 57};
  QImage canvas = makeChartCanvas();
  DrawProfileChart(canvas, a);
  const QImage first = canvas.copy();
  DrawProfileChart(canvas, flatView(90));
  EXPECT_NE(canvas, first);
  DrawProfileChart(canvas, a);
  EXPECT_EQ(canvas, first);
  QImage fresh = makeChartCanvas();
  DrawProfileChart(fresh, a);
  EXPECT_EQ(fresh, first);
}
