#include "gui/kit/OperatorGate.h"

namespace OperatorGate {

namespace {
Check g_check;
Lock g_lock;
}  // namespace

void setCheck(Check check) { g_check = std::move(check); }
bool confirm(QWidget* parent, const QString& why) { return !g_check || g_check(parent, why); }

void setLock(Lock lock) { g_lock = std::move(lock); }
void lock() {
  if (g_lock) g_lock();
}

}  // namespace OperatorGate
