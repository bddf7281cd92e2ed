// Our own artwork: gradients, a profile-like curve and the product's name.
#include "gui/kit/Pictures.h"

#include "core/print/Fonts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
// A smooth curve through points given as fractions of the picture, like a profile chart.
QPainterPath curve(const QSize& s, std::initializer_list<QPointF> points) {
  QPainterPath path;
  bool first = true;
  QPointF last;
  for (const QPointF& p : points) {
    const QPointF q(p.x() * s.width(), p.y() * s.height());
    if (first) {
      path.moveTo(q);
      first = false;
    } else {
      const double dx = (q.x() - last.x()) / 2;
      path.cubicTo(last + QPointF(dx, 0), q - QPointF(dx, 0), q);
    }
    last = q;
  }
  return path;
}
}  // namespace

QPixmap splashPicture(const QSize& size) {
  QPixmap pm(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient bg(0, 0, size.width(), size.height());
  bg.setColorAt(0, QColor(18, 58, 112));
  bg.setColorAt(1, QColor(22, 128, 140));
  p.fillRect(pm.rect(), bg);

  p.setPen(QPen(QColor(255, 255, 255, 40), 1));
  for (int i = 1; i < 8; ++i) {
    const double y = size.height() * (0.35 + 0.07 * i);
    p.drawLine(QPointF(size.width() * 0.06, y), QPointF(size.width() * 0.94, y));
  }
  p.setPen(QPen(QColor(255, 220, 120, 200), 2.5));
  p.drawPath(curve(size, {{0.06, 0.78},
                          {0.18, 0.62},
                          {0.30, 0.70},
                          {0.42, 0.52},
                          {0.54, 0.66},
                          {0.66, 0.56},
                          {0.78, 0.74},
                          {0.94, 0.60}}));

  p.setPen(Qt::white);
  p.setFont(Fonts::kai(20, true));
  p.drawText(QRectF(0, size.height() * 0.08, size.width(), size.height() * 0.2), Qt::AlignCenter,
             QStringLiteral("明尼苏达多相人格测定"));
  QFont big = Fonts::song(26, true);
  big.setFamilies(QStringList{QStringLiteral("DejaVu Serif")} + big.families());
  p.setFont(big);
  p.drawText(QRectF(0, size.height() * 0.26, size.width(), size.height() * 0.2), Qt::AlignCenter,
             QStringLiteral("MMPI-399"));
  p.setFont(Fonts::kai(12));
  p.setPen(QColor(220, 240, 255));
  p.drawText(QRectF(0, size.height() * 0.82, size.width(), size.height() * 0.14), Qt::AlignCenter,
             QStringLiteral("心理咨询工作台　　正在启动……"));
  p.end();
  return pm;
}

QPixmap consultingPicture(const QSize& size) {
  QPixmap pm(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient bg(0, 0, 0, size.height());
  bg.setColorAt(0, QColor(255, 250, 235));
  bg.setColorAt(1, QColor(255, 214, 170));
  p.fillRect(pm.rect(), bg);

  const double h = size.height();
  const double w = size.width();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 160, 120, 150));
  p.drawEllipse(QPointF(w * 0.22, h * 0.45), h * 0.26, h * 0.26);
  p.setBrush(QColor(120, 190, 230, 150));
  p.drawEllipse(QPointF(w * 0.32, h * 0.55), h * 0.22, h * 0.22);
  p.setPen(QPen(QColor(200, 90, 60), 2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(curve(size, {{0.05, 0.9}, {0.3, 0.8}, {0.55, 0.88}, {0.8, 0.78}, {0.95, 0.84}}));

  p.setPen(QColor(150, 60, 40));
  p.setFont(Fonts::kai(16, true));
  p.drawText(QRectF(w * 0.42, h * 0.18, w * 0.56, h * 0.3), Qt::AlignCenter, QStringLiteral("心理咨询"));
  p.setFont(Fonts::kai(12));
  p.drawText(QRectF(w * 0.42, h * 0.46, w * 0.56, h * 0.22), Qt::AlignCenter, QStringLiteral("倾听 · 理解 · 成长"));
  p.end();
  return pm;
}
