// The refusal of a command the operator's role may not give.
#include "gui/kit/RightGuard.h"

#include "core/login/AccountStore.h"
#include "gui/kit/Dialogs.h"

bool mayDo(Accounts::Right right, QWidget* parent) {
  const Accounts::Role role = Accounts::current().role;
  if (Accounts::allows(role, right)) return true;
  Dialogs::message(parent, Accounts::refuse(right, Accounts::rightName(right)), QStringLiteral("权限不足"),
                   Dialogs::Icon::Warning);
  return false;
}
