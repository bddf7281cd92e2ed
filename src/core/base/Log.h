// The logging category of each layer: silent unless QT_LOGGING_RULES turns it on (e.g. "mmpi.*=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCore)  // mmpi.core: the store, scoring, records, transfer, printing
Q_DECLARE_LOGGING_CATEGORY(lcGui)   // mmpi.gui: the windows
Q_DECLARE_LOGGING_CATEGORY(lcCli)   // mmpi.cli: the tool
