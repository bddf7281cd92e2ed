// Titles, tables and charts of the group printouts; the writer breaks the pages.
#include "core/groups/GroupPrint.h"

#include "core/base/FactorOrder.h"
#include "core/print/Fonts.h"
#include "core/print/PrintWriter.h"

#include <QPainter>
#include <QPainterPath>

namespace Groups {
namespace {
constexpr int kScale = 3;                       // drawn at three times 96 dpi
constexpr double kChartW = 640, kChartH = 300;  // logical pixels at 96 dpi: about 170 × 80 mm

QString percent(int part, int whole) {
  return whole > 0 ? QString::number(100.0 * part / whole, 'f', 1) + QLatin1Char('%') : QStringLiteral("—");
}

QString meanSd(const Profile& p, int column) {
  if (p.n == 0) return QStringLiteral("—");
  return QString::number(p.mean[column], 'f', 1) + QStringLiteral(" ± ") + QString::number(p.sd[column], 'f', 1);
}

void section(PrintWriter& w, const QString& heading) {
  w.NewLine(0, 3);
  w.setFontSize(12);
  w.PrintText(heading);
  w.NewLine(0, 1);
  w.setFontSize(9);
}

void grid(PrintWriter& w, const QList<QStringList>& rows, int fixedCols = 1) {
  PrintGridData g;
  g.cells = rows;
  g.fixedRows = 1;
  g.fixedCols = fixedCols;
  g.keepTogether = true;
  w.PrintGrid(g, QString(), 10, 1.5, 10, true);
}
}  // namespace

QImage profileChart(const Summary& s, bool chinese) {
  QImage image(int(kChartW * kScale), int(kChartH * kScale), QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  image.setDevicePixelRatio(kScale);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font = Fonts::song(8);
  p.setFont(font);
  const double left = 40, right = kChartW - 10, top = 24, bottom = kChartH - 36;
  const double dx = (right - left) / (FactorOrder::kDisplay - 1);
  auto x = [&](int c) { return left + c * dx; };
  auto y = [&](double t) { return bottom - (std::clamp(t, 0.0, 120.0) / 120.0) * (bottom - top); };

  p.setPen(QPen(Qt::black, 1));
  p.drawText(QRectF(0, 0, kChartW, top - 4), Qt::AlignCenter,
             chinese ? QStringLiteral("平均剖面（中国T分，均值 ± 1 标准差）")
                     : QStringLiteral("平均剖面（美国T分，均值 ± 1 标准差）"));
  for (int t = 0; t <= 120; t += 10) {
    p.setPen(QPen(t == 50 || t == 70 ? Qt::darkGray : Qt::lightGray, t == 70 ? 1.2 : 0.6,
                  t == 70 ? Qt::DashLine : Qt::SolidLine));
    p.drawLine(QPointF(left, y(t)), QPointF(right, y(t)));
    p.setPen(Qt::black);
    p.drawText(QRectF(0, y(t) - 6, left - 4, 12), Qt::AlignRight | Qt::AlignVCenter, QString::number(t));
  }
  // The scales in the report's order (Hs D Hy …), each at its place of the profile.
  auto at = [](int label) { return FactorOrder::displayAtProfile(label); };
  for (int c = 0; c < FactorOrder::kDisplay; ++c)
    p.drawText(QRectF(x(c) - dx / 2, bottom + 4, dx, 14), Qt::AlignCenter, s.labels[size_t(at(c))]);

  struct Line {
    const Profile* profile;
    QString label;
    QColor colour;
    Qt::PenStyle style;
    bool squares;
  };
  const Line lines[] = {
      {chinese ? &s.cnMale : &s.usMale, QStringLiteral("男"), QColor(30, 60, 160), Qt::SolidLine, true},
      {chinese ? &s.cnFemale : &s.usFemale, QStringLiteral("女"), QColor(170, 40, 40), Qt::DashLine, false}};
  int legend = 0;
  for (const Line& l : lines) {
    if (l.profile->n == 0) continue;
    QPolygonF band;
    for (int c = 0; c < FactorOrder::kDisplay; ++c)
      band << QPointF(x(c), y(l.profile->mean[at(c)] + l.profile->sd[at(c)]));
    for (int c = FactorOrder::kDisplay - 1; c >= 0; --c)
      band << QPointF(x(c), y(l.profile->mean[at(c)] - l.profile->sd[at(c)]));
    QColor fill = l.colour;
    fill.setAlpha(40);
    p.setPen(Qt::NoPen);
    p.setBrush(QBrush(fill, l.squares ? Qt::SolidPattern : Qt::BDiagPattern));
    p.drawPolygon(band);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(l.colour, 1.6, l.style));
    QPolygonF mean;
    for (int c = 0; c < FactorOrder::kDisplay; ++c) mean << QPointF(x(c), y(l.profile->mean[at(c)]));
    p.drawPolyline(mean);
    p.setPen(QPen(l.colour, 1.2));
    for (const QPointF& pt : mean) {
      if (l.squares)
        p.drawRect(QRectF(pt.x() - 3, pt.y() - 3, 6, 6));
      else
        p.drawEllipse(pt, 3.2, 3.2);
    }
    const double lx = right - 150 + legend * 75, ly = kChartH - 12;
    p.setPen(QPen(l.colour, 1.6, l.style));
    p.drawLine(QPointF(lx, ly), QPointF(lx + 24, ly));
    p.setPen(Qt::black);
    p.drawText(QPointF(lx + 28, ly + 4), l.label + QStringLiteral("（%1人）").arg(l.profile->n));
    ++legend;
  }
  return image;
}

void printScreeningList(PrintWriter& w, bool toPrinter, const QString& groupText, int threshold,
                        const std::vector<ScreenEntry>& entries) {
  w.StartDoc(toPrinter ? 1 : 0);
  w.setTitle(QStringLiteral("预警名单：") + groupText);
  w.PrintTitle(QStringLiteral("预警名单"), 16);
  w.NewLine(0, 2);
  w.setFontSize(10);
  w.PrintText(QStringLiteral("团体：") + groupText);
  w.NewLine();
  w.PrintText(QStringLiteral("界值：任一临床量表中国T分 ≥ %1，或问卷无效；共 %2 人，按最高T分排列。")
                  .arg(threshold)
                  .arg(entries.size()));
  w.NewLine(0, 2);
  QList<QStringList> rows{screenHeadings()};
  for (const ScreenEntry& e : entries) rows << screenRow(e);
  w.setFontSize(9);
  grid(w, rows, 0);
  w.EndDoc();
}

void printGroupReport(PrintWriter& w, bool toPrinter, const QString& groupText, const Summary& s) {
  w.StartDoc(toPrinter ? 1 : 0);
  w.setTitle(QStringLiteral("团体分析报告：") + groupText);
  w.PrintTitle(QStringLiteral("团体分析报告"), 16);
  w.NewLine(0, 2);
  w.setFontSize(10);
  w.PrintText(QStringLiteral("团体：") + groupText);
  w.NewLine();
  w.PrintText(
      QStringLiteral("记录数：%1（男 %2，女 %3，其他 %4）").arg(s.total).arg(s.male).arg(s.female).arg(s.other));

  section(w, QStringLiteral("1、性别与年龄"));
  QList<QStringList> ages{{QStringLiteral("年龄段"), QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("其他"),
                           QStringLiteral("合计")}};
  for (const AgeBand& b : s.ageBands)
    ages << QStringList{b.label, QString::number(b.male), QString::number(b.female), QString::number(b.other),
                        QString::number(b.male + b.female + b.other)};
  grid(w, ages);

  section(w, QStringLiteral("2、平均剖面"));
  w.PrintPicture(profileChart(s, true));
  w.NewLine(0, 2);
  w.PrintPicture(profileChart(s, false));
  w.NewLine(0, 2);
  QList<QStringList> means{{QStringLiteral("量表"), QStringLiteral("男 美国T"), QStringLiteral("男 中国T"),
                            QStringLiteral("女 美国T"), QStringLiteral("女 中国T")}};
  for (int label = 0; label < FactorOrder::kDisplay; ++label) {
    const int c = FactorOrder::displayAtProfile(label);
    means << QStringList{s.labels[size_t(c)], meanSd(s.usMale, c), meanSd(s.cnMale, c), meanSd(s.usFemale, c),
                         meanSd(s.cnFemale, c)};
  }
  grid(w, means);

  const int scored = s.male + s.female;
  section(w, QStringLiteral("3、各量表高分人数（中国T分，男女合计 %1 人）").arg(scored));
  QList<QStringList> high{{QStringLiteral("量表"), QStringLiteral("T ≥ 60"), QStringLiteral("占比"),
                           QStringLiteral("T ≥ 70"), QStringLiteral("占比")}};
  for (int label = 0; label < FactorOrder::kDisplay; ++label) {
    const int c = FactorOrder::displayAtProfile(label);
    high << QStringList{s.labels[size_t(c)], QString::number(s.atLeast60[c]), percent(s.atLeast60[c], scored),
                        QString::number(s.atLeast70[c]), percent(s.atLeast70[c], scored)};
  }
  grid(w, high);

  section(w, QStringLiteral("4、两点编码类型（前十位）"));
  QList<QStringList> codes{{QStringLiteral("编码类型"), QStringLiteral("人数"), QStringLiteral("占比")}};
  for (const auto& [code, n] : s.codeTypes) codes << QStringList{code, QString::number(n), percent(n, scored)};
  if (s.codeTypes.isEmpty()) codes << QStringList{QStringLiteral("—"), QStringLiteral("0"), QStringLiteral("—")};
  grid(w, codes);
  if (s.codeTypes.size() > kTopCodeTypes) {
    w.PrintText(tiedCodeTypesText(s));
    w.NewLine();
  }

  section(w, QStringLiteral("5、效度"));
  w.PrintText(QStringLiteral("无效问卷 %1 份，占 %2。").arg(s.invalid).arg(percent(s.invalid, s.total)));
  w.NewLine();
  w.EndDoc();
}

}  // namespace Groups
