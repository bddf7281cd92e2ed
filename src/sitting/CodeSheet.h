// A sheet of the sitting's QR codes to print and hand out: one cell a place, twelve to an A4 page.
#pragma once

#include <QList>
#include <QString>

namespace Sitting {

struct SheetCode {
  QString label;  // "第 3 号", "整场（依次分配名额）"
  QString url;
};

// Writes the PDF at path whole or not at all. False with a Chinese reason.
bool writeCodeSheet(const QString& path, const QString& title, const QList<SheetCode>& codes, QString* error = nullptr);

}  // namespace Sitting
