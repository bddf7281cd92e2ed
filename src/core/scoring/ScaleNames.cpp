// Storage of scale_names.
#include "core/scoring/ScaleNames.h"

#include "core/base/FactorOrder.h"

namespace {
// One shared list, empty until fillScaleNames copies the factor type strings into it.
QStringList g_scaleNames;
}

const QStringList& scale_names() { return g_scaleNames; }

void fillScaleNames() { g_scaleNames = FactorOrder::typeStrings(); }
