// Storage of scale_names.
#include "shell/ScaleNames.h"

#include "scoring/FactorOrder.h"

namespace {
QStringList g_scaleNames;
}

const QStringList& scale_names() { return g_scaleNames; }

void fillScaleNames() { g_scaleNames = FactorOrder::typeStrings(); }
