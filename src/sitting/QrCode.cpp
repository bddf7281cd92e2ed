// libqrencode's modules, one square of pixels each.
#include "sitting/QrCode.h"

#include <qrencode.h>

#include <QPainter>
#include <memory>

namespace Sitting {

// Encodes the text's UTF-8 bytes with libqrencode and paints one filled square for each dark
// module, offset by the quiet zone. A code 21 modules wide at scale 6 gives a picture (21 + 2 * 4)
// * 6 = 174 pixels square.
QImage qrImage(const QString& text, int scale) {
  const QByteArray utf8 = text.toUtf8();
  // The smart pointer carries QRcode_free, so the code is released on each return. Version 0 lets
  // the library pick the smallest symbol that holds the bytes.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M),
                                                       &QRcode_free);
  if (!code || scale < 1) return {};
  const int quiet = 4, side = (code->width + 2 * quiet) * scale;
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  // The modules lie row by row, one byte each; only the lowest bit says dark or light, so the
  // others are masked off.
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x)
      if (code->data[y * code->width + x] & 1)
        painter.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
  return image;
}

}  // namespace Sitting
