// The personality profile chart of a report: 13 factors across, the Chinese T-score up, drawn into an image.
#pragma once

#include "core/report/ReportView.h"

#include <QImage>
#include <QPointF>
#include <QSize>

// The four numbers that place a point, in canvas twips (origin top left, y downwards).
struct ChartFrame {
  float x0 = 0;  // left end of the horizontal axis
  float y0 = 0;  // height of the horizontal axis (T = 0)
  float dx = 0;  // distance between neighbouring factor positions
  float dy = 0;  // canvas length of one T point
};

// The design size of the chart box, in pixels (8055 × 4335 twips).
QSize chartDesignSize();
// A blank canvas of that size, white, at 96 dots per inch.
QImage makeChartCanvas(QSize pixels = chartDesignSize());

// The frame for a canvas of this size in twips.
ChartFrame makeChartFrame(float widthTwips, float heightTwips);
// The frame of a canvas, from its size.
ChartFrame chartFrameOf(const QImage& canvas);

// The canvas point, in twips, of factor position 1..13 at this T-score.
QPointF ChartPoint(const ChartFrame& frame, int position, double t);

// Clears the canvas and draws the axes, ticks, labels, titles and the profile of view.t_cn; gives the
// frame it drew in.
ChartFrame DrawProfileChart(QImage& canvas, const ReportViewRecord& view);
