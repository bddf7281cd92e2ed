// The program-wide factor-name table, filled once by the main window as it loads.
#pragma once

#include <QStringList>

// The 14 factor type strings in factor order once filled; empty before.
const QStringList& scale_names();
void fillScaleNames();
