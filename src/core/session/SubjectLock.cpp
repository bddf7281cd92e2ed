// The two switches of the subject's seat, read afresh on every call like every setting.
#include "core/session/SubjectLock.h"

#include "core/accounts/Operator.h"
#include "core/base/Settings.h"

namespace SubjectLock {

bool locked() { return Accounts::inUse() || Settings::text(Settings::Key::SubjectLock) == QLatin1String("true"); }

bool subjectMode() {
  const QString mode = Settings::text(Settings::Key::SubjectMode);
  if (mode.isEmpty()) return Accounts::inUse();
  return mode == QLatin1String("true");
}

}  // namespace SubjectLock
