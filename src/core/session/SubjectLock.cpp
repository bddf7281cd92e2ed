// The two switches of the subject's seat, read afresh on every call like every setting.
#include "core/session/SubjectLock.h"

#include "core/accounts/Operator.h"
#include "core/base/Settings.h"

namespace SubjectLock {

bool locked() {
  // A subject who may not see their report may not reach the other windows either.
  return Accounts::inUse() || Settings::text(Settings::Key::SubjectLock) == QLatin1String("true") || subjectMode();
}

bool subjectMode() {
  const QString mode = Settings::text(Settings::Key::SubjectMode);
  if (mode.isEmpty()) return Accounts::inUse();
  return mode == QLatin1String("true");
}

}  // namespace SubjectLock
