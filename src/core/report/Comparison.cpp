// Retest comparison: reading the tests, the table, the chart and the printed page.
#include "core/report/Comparison.h"

#include "core/print/Fonts.h"
#include "core/print/PrintWriter.h"
#include "core/records/StoredRecord.h"
#include "core/report/ReportBuilder.h"
#include "core/scoring/KCorrection.h"
#include "core/scoring/Scoring.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include <QDate>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace Comparison {
namespace {
int displayOf(int label) { return FactorOrder::displayAtProfile(label); }

// The label at profile position 0..12 ("Hs", or "Hs+0.5K" when its T-scores are the corrected ones).
QString shownLabel(const Data& data, int label) {
  const QString& shown = data.labels[size_t(displayOf(label))];
  return shown.isEmpty() ? QString::fromLatin1(FactorOrder::kProfileLabels[size_t(label)]) : shown;
}

QString invalidMark() { return QStringLiteral("（无效）"); }

QString dateText(const QVariant& stored) {
  const QDate d = QDate::fromString(stored.toString(), QStringLiteral("yyyy-MM-dd"));
  return d.isValid() ? d.toString(QStringLiteral("yyyy.MM.dd")) : stored.toString();
}

// Chart geometry in logical pixels.
constexpr double kWidth = 660, kHeight = 360;
constexpr double kLeft = 44, kRight = 520, kTop = 24, kBottom = 320;
constexpr double kTMax = 120;

enum class Marker { Circle, Square, Triangle, Diamond, Cross };
struct Style {
  QColor color;
  Qt::PenStyle dash;
  Marker marker;
};
// Colours far apart in hue and in grey, dash patterns and markers that still tell the lines apart
// in black and white.
const Style kStyles[kMaxTests] = {
    {QColor(0x1f, 0x3a, 0x93), Qt::SolidLine, Marker::Circle},
    {QColor(0xc0, 0x1c, 0x28), Qt::DashLine, Marker::Square},
    {QColor(0x1e, 0x84, 0x49), Qt::DotLine, Marker::Triangle},
    {QColor(0xd3, 0x7a, 0x00), Qt::DashDotLine, Marker::Diamond},
    {QColor(0x14, 0x14, 0x14), Qt::DashDotDotLine, Marker::Cross},
};

void drawMarker(QPainter& p, Marker m, QPointF c, double r, const QColor& color) {
  p.save();
  p.setPen(QPen(color, 1.2));
  p.setBrush(color);
  switch (m) {
    case Marker::Circle:
      p.drawEllipse(c, r, r);
      break;
    case Marker::Square:
      p.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
      break;
    case Marker::Triangle:
      p.drawPolygon(
          QPolygonF{{c.x(), c.y() - r * 1.2}, {c.x() + r * 1.1, c.y() + r * 0.8}, {c.x() - r * 1.1, c.y() + r * 0.8}});
      break;
    case Marker::Diamond:
      p.drawPolygon(QPolygonF{
          {c.x(), c.y() - r * 1.3}, {c.x() + r * 1.1, c.y()}, {c.x(), c.y() + r * 1.3}, {c.x() - r * 1.1, c.y()}});
      break;
    case Marker::Cross:
      p.setPen(QPen(color, 2.2));
      p.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
      p.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
      break;
  }
  p.restore();
}
}  // namespace

bool sameSubject(qint64 id, QList<Candidate>* out, QString* error) {
  out->clear();
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, error);
  if (!db.isValid()) return false;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral(
      "SELECT u.\"ID\", u.\"测试日期\" FROM \"user\" u, \"user\" s WHERE s.\"ID\" = ? AND u.\"姓名\" = s.\"姓名\" "
      "AND u.\"性别\" = s.\"性别\" ORDER BY u.\"测试日期\", u.\"ID\""));
  q.addBindValue(id);
  if (!q.exec()) {
    if (error) *error = QStringLiteral("查询记录失败：%1").arg(q.lastError().text());
    return false;
  }
  while (q.next()) out->append({q.value(0).toLongLong(), dateText(q.value(1))});
  if (q.lastError().isValid()) {
    if (error) *error = QStringLiteral("查询记录失败：%1").arg(q.lastError().text());
    return false;
  }
  return true;
}

bool load(const QList<qint64>& ids, Data* out, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (ids.size() < kMinTests || ids.size() > kMaxTests)
    return fail(QStringLiteral("请选择 %1 至 %2 次测试进行比较。").arg(kMinTests).arg(kMaxTests));
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, error);
  if (!db.isValid()) return false;
  struct Row {
    qint64 id;
    QString storedDate;
    CurrentTestRecord test;
  };
  QList<Row> rows;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT * FROM \"user\" WHERE \"ID\" = ?"));
  for (qint64 id : ids) {
    q.addBindValue(id);
    if (!q.exec()) return fail(QStringLiteral("查询记录失败：%1").arg(q.lastError().text()));
    if (!q.next()) return fail(QStringLiteral("没有序号为 %1 的记录。").arg(id));
    Row r{id, q.record().value(QStringLiteral("测试日期")).toString(), {}};
    StoredRecord::read(q.record(), r.test);
    q.finish();
    // Judged as its own report judges it: with the items its kept answers leave open.
    StoredRecord::loadAnswers(id, r.test);
    for (const Row& seen : rows)
      if (seen.id == id) return fail(QStringLiteral("记录 %1 选了两次。").arg(id));
    if (!rows.isEmpty() && (r.test.name.trimmed() != rows.first().test.name.trimmed() ||
                            r.test.sex.trimmed() != rows.first().test.sex.trimmed()))
      return fail(QStringLiteral("记录 %1 与记录 %2 不是同一受试者（姓名和性别须相同），不能比较。")
                      .arg(id)
                      .arg(rows.first().id));
    if (!StoredRecord::rescore(r.test, error)) return false;
    rows.append(r);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.storedDate != b.storedDate ? a.storedDate < b.storedDate : a.id < b.id;
  });
  Data d;
  d.name = rows.first().test.name;
  d.sex = rows.first().test.sex;
  const KFractions fractions = KCorrection::loadFractions();
  d.labels = KCorrection::profileLabels(d.sex == QStringLiteral("女"), fractions);
  for (const Row& r : rows) {
    d.ids << r.id;
    d.dates << r.test.test_date;
    ReportViewRecord view = Report::BuildReportView(r.test);
    Report::AddClinical(view, r.test, fractions);
    d.t_cn << view.t_cn;
    d.valid << Scoring::IsValidProtocol(r.test.raw, r.test.t_cn, r.test.unanswered);
  }
  for (int p = 0; p < FactorOrder::kDisplay; ++p) d.change[size_t(p)] = d.t_cn.last()[p] - d.t_cn.first()[p];
  *out = d;
  return true;
}

QList<QStringList> tableTexts(const Data& data) {
  QList<QStringList> rows;
  QStringList head{QStringLiteral("测试日期")};
  for (int label = 0; label < FactorOrder::kDisplay; ++label) head << shownLabel(data, label);
  rows << head;
  for (int i = 0; i < data.t_cn.size(); ++i) {
    QStringList row{data.dates.value(i) + (data.valid.value(i, true) ? QString() : invalidMark())};
    for (int label = 0; label < FactorOrder::kDisplay; ++label) row << QString::number(data.t_cn[i][displayOf(label)]);
    rows << row;
  }
  QStringList change{QStringLiteral("变化（末次−首次）")};
  for (int label = 0; label < FactorOrder::kDisplay; ++label) {
    const int p = displayOf(label);
    const int c = data.change[size_t(p)];
    change << (c > 0 ? QStringLiteral("+%1").arg(c) : QString::number(c)) +
                  (data.marked(p) ? QStringLiteral("*") : QString());
  }
  rows << change;
  return rows;
}

QString markNote(const Data& data) {
  QString note = QStringLiteral("表中为中国T分；* 表示首次到末次变化达 %1 个T分或以上。").arg(kMarkedChange);
  if (data.valid.contains(false)) note += QStringLiteral("%1该次问卷无效，建议重测。").arg(invalidMark());
  return note;
}

QSizeF chartSize() { return {kWidth, kHeight}; }

QPointF chartPoint(int label, double t) {
  const double dx = (kRight - kLeft) / (FactorOrder::kDisplay + 1);
  return {kLeft + label * dx, kBottom - t * (kBottom - kTop) / kTMax};
}

QColor lineColor(int test) { return kStyles[std::clamp(test, 0, kMaxTests - 1)].color; }

QImage drawChart(const Data& data, int resolution) {
  QImage image(QSize(int(kWidth * resolution), int(kHeight * resolution)), QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);  // 96 dpi in logical pixels, as the profile chart
  image.setDotsPerMeterY(3780);
  image.setDevicePixelRatio(resolution);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont font = Fonts::song(8);
  p.setFont(font);
  const QFontMetricsF fm(font, &image);

  // Grid every 10 T, a stronger line at 50 and at 70, the axes.
  for (int v = 0; v <= int(kTMax); v += 10) {
    const double y = chartPoint(0, v).y();
    p.setPen(QPen(v == 50 || v == 70 ? QColor(120, 120, 120) : QColor(215, 215, 215), v == 50 || v == 70 ? 1.0 : 0.6));
    p.drawLine(QPointF(kLeft, y), QPointF(kRight, y));
    const QString n = QString::number(v);
    p.setPen(Qt::black);
    p.drawText(QPointF(kLeft - 6 - fm.horizontalAdvance(n), y + fm.ascent() / 2 - 1), n);
  }
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(QPointF(kLeft, kTop), QPointF(kLeft, kBottom));
  p.drawLine(QPointF(kLeft, kBottom), QPointF(kRight, kBottom));
  for (int label = 1; label <= FactorOrder::kDisplay; ++label) {
    const QPointF at = chartPoint(label, 0);
    const QString text = QLatin1String(FactorOrder::kProfileLabels[size_t(label - 1)]);
    p.drawLine(at, at - QPointF(0, 4));
    p.drawText(QPointF(at.x() - fm.horizontalAdvance(text) / 2, kBottom + fm.ascent() + 4), text);
    // A scale drawn with its K-corrected T-score says so under its name ("+0.5K").
    const QString suffix = shownLabel(data, label - 1).mid(text.size());
    if (!suffix.isEmpty())
      p.drawText(QPointF(at.x() - fm.horizontalAdvance(suffix) / 2, kBottom + fm.ascent() + fm.height() + 4), suffix);
  }
  p.drawText(QPointF(kLeft - 30, kTop - 8), QStringLiteral("中国T分"));

  // One line per test: L–F–K and Hs … Si as the profile draws them, markers at every point.
  const double r = 3.4;
  for (int i = 0; i < data.t_cn.size() && i < kMaxTests; ++i) {
    const Style& s = kStyles[i];
    QPen pen(s.color, 1.6, s.dash);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPolygonF validity, clinical;
    for (int label = 1; label <= FactorOrder::kDisplay; ++label) {
      const QPointF at = chartPoint(label, data.t_cn[i][displayOf(label - 1)]);
      (label <= 3 ? validity : clinical) << at;
    }
    p.drawPolyline(validity);
    p.drawPolyline(clinical);
    for (const QPolygonF* line : {&validity, &clinical})
      for (const QPointF& at : *line) drawMarker(p, s.marker, at, r, s.color);
  }

  // The legend: a sample of each line with its marker, and the test date.
  double y = kTop + 6;
  p.setPen(Qt::black);
  p.drawText(QPointF(kRight + 16, y + fm.ascent()), QStringLiteral("测试日期"));
  y += fm.height() + 8;
  for (int i = 0; i < data.t_cn.size() && i < kMaxTests; ++i) {
    const Style& s = kStyles[i];
    QPen pen(s.color, 1.6, s.dash);
    p.setPen(pen);
    const QPointF a(kRight + 16, y + fm.height() / 2), b(kRight + 56, y + fm.height() / 2);
    p.drawLine(a, b);
    drawMarker(p, s.marker, (a + b) / 2, r, s.color);
    p.setPen(Qt::black);
    p.drawText(QPointF(kRight + 62, y + fm.ascent()), QStringLiteral("%1 %2").arg(i + 1).arg(data.dates.value(i)));
    y += fm.height() + 10;
  }
  return image;
}

void print(PrintWriter& printer, bool toPrinter, const Data& data) {
  auto newLine = [&] { printer.NewLine(0, 0, 8); };
  printer.StartDoc(toPrinter ? 1 : 0);
  printer.StartPage();
  printer.setTitle(QStringLiteral("明尼苏达多相人格测试重测比较：%1（%2）").arg(data.name, data.sex));
  printer.PrintTitle(QStringLiteral("明尼苏达多相人格测试重测比较"), 20);
  newLine();
  if (DataFolder::demoDataSet()) {
    printer.setFontSize(10);
    printer.PrintText(
        QStringLiteral("（演示数据：题目、计分键、常模与分析文本均为本程序自编的示例，结果不能用于评估。）"));
    newLine();
  }
  printer.setFontSize(14);
  printer.PrintText(
      QStringLiteral("姓名:%1    性别:%2    共 %3 次测试").arg(data.name, data.sex).arg(data.t_cn.size()));
  newLine();
  printer.setFontSize(16);
  printer.PrintText(QStringLiteral("1、剖面图比较："));
  newLine();
  printer.PrintPicture(drawChart(data, 3));
  // Below the picture: the writer starts the next output under it.
  printer.NewLine();
  printer.setFontSize(16);
  printer.PrintText(QStringLiteral("2、中国T分："));
  newLine();
  printer.setFontSize(10);
  const QList<QStringList> rows = tableTexts(data);
  const double height = printer.TextHeight(QStringLiteral("中")) + 3;
  const double first = printer.TextWidth(QStringLiteral("变化（末次−首次） "));
  double cell = printer.TextWidth(QStringLiteral("+100* "));
  for (const QString& label : rows.first().mid(1)) cell = std::max(cell, printer.TextWidth(label + QLatin1Char(' ')));
  for (int r = 0; r < rows.size(); ++r) {
    if (r == 0)
      printer.setCurrentX(10);
    else
      printer.NewRow(0, 10, height);
    for (int c = 0; c < rows[r].size(); ++c)
      printer.PrintCell(rows[r][c], c == 0 ? first : cell, height, r == 0 ? 6 : 4);
  }
  printer.NewLine();
  newLine();
  printer.setFontSize(10);
  printer.PrintText(markNote(data));
  printer.EndDoc();
}

}  // namespace Comparison
