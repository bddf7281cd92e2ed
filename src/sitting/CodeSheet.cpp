// The sheet drawn with QPainter on a PDF writer, in millimetres.
#include "sitting/CodeSheet.h"

#include "core/base/WholeFile.h"
#include "core/print/Fonts.h"
#include "sitting/QrCode.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace Sitting {

bool writeCodeSheet(const QString& path, const QString& title, const QList<SheetCode>& codes, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = QStringLiteral("二维码页未能保存：%1").arg(why);
    return false;
  };
  if (codes.isEmpty()) return fail(QStringLiteral("没有可以分发的地址。"));
  WholeFile file(path);
  QString reason;
  if (!file.create(&reason)) return fail(reason);
  {
    QPdfWriter pdf(&file);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(300);
    pdf.setTitle(title);
    QPainter p(&pdf);
    if (!p.isActive()) return fail(QStringLiteral("无法生成 PDF。"));
    const double mm = 300 / 25.4;
    constexpr int kColumns = 3, kRows = 4;
    const double left = 15 * mm, top = 22 * mm, cellW = 60 * mm, cellH = 64 * mm, code = 42 * mm;
    for (int i = 0; i < codes.size(); ++i) {
      const int onPage = i % (kColumns * kRows);
      if (i > 0 && onPage == 0) pdf.newPage();
      if (onPage == 0) {
        p.setFont(Fonts::song(14, true));
        p.drawText(QRectF(left, 8 * mm, 3 * cellW, 10 * mm), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("%1　团体施测地址").arg(title));
      }
      const double x = left + (onPage % kColumns) * cellW, y = top + (onPage / kColumns) * cellH;
      const QImage qr = qrImage(codes[i].url, 8);
      p.drawImage(QRectF(x + (cellW - code) / 2, y, code, code), qr);
      p.setFont(Fonts::song(12, true));
      p.drawText(QRectF(x, y + code + 1 * mm, cellW, 7 * mm), Qt::AlignHCenter | Qt::AlignVCenter, codes[i].label);
      p.setFont(Fonts::song(6.5));
      p.drawText(QRectF(x + 2 * mm, y + code + 8 * mm, cellW - 4 * mm, 10 * mm),
                 Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, codes[i].url);
      p.setPen(QPen(Qt::lightGray, 0.2 * mm, Qt::DashLine));
      p.drawRect(QRectF(x, y - 2 * mm, cellW, cellH));
      p.setPen(Qt::black);
    }
  }
  if (!file.commit(&reason)) return fail(reason);
  return true;
}

}  // namespace Sitting
