#include "core/audit/Audit.h"

namespace Audit {

bool record(Action, const QList<qint64>&, const QString&, QString*) { return true; }

}  // namespace Audit
