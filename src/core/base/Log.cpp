// Only critical messages pass by default; everything else waits for QT_LOGGING_RULES.
#include "core/base/Log.h"

Q_LOGGING_CATEGORY(lcCore, "mmpi.core", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcGui, "mmpi.gui", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcCli, "mmpi.cli", QtCriticalMsg)
