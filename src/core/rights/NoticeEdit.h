// The administrator's edit of the consent notice: a new text becomes a new version, with its trail row.
#pragma once

#include <QString>

namespace NoticeEdit {

// Keeps a new notice text in the records store with the trail's row naming its new version (never
// the text), in one transaction; the version goes up only when the text differs from the one in
// force, and *version gives the one in force afterwards. An empty text, or one too long, is refused
// with the reason in Chinese; so is any failure of the store, which then keeps the old notice.
bool save(const QString& text, QString* error = nullptr, int* version = nullptr);

}  // namespace NoticeEdit
