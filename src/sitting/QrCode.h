// QR codes of the sitting's addresses, drawn into pictures.
#pragma once

#include <QImage>
#include <QString>

namespace Sitting {

// The text as a QR code (error correction M), black modules on white with a quiet zone of four
// modules, each module `scale` pixels square. A null image when the text is too long for a code.
QImage qrImage(const QString& text, int scale = 6);

}  // namespace Sitting
