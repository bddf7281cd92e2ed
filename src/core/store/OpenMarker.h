// Whether the last process to use a data folder stopped without closing it. Every process that opens
// the folder's databases keeps a marker file of its own there (hidden, 0600), locked for as long as it
// runs and removed when it closes the folder; a marker that no process holds was left by one that was
// killed or lost its machine. Only then is the full page check of the databases worth its cost at a start.
#pragma once

#include <QString>
#include <QStringList>

namespace OpenMarker {

// Puts this process's marker into dir (once per process and folder; a marker held for another folder
// is given up first) and looks for markers left behind. Returns those markers, to be cleared once the
// databases passed their check. *unclean is true when there are any, and also when no marker could be
// made (the next start could not tell), so that the check runs rather than being skipped.
QStringList take(const QString& dir, bool* unclean);
// Removes markers that take() found left behind.
void clear(const QStringList& left);
// Gives up this process's marker: the folder was closed cleanly.
void release();
// True for the name of a marker file (one being made included): a file of the program's own.
bool isMarkerName(const QString& fileName);

}  // namespace OpenMarker
