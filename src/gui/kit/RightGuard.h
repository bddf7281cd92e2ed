// The one check every command of the windows makes before it opens a window or does its work: the
// menus disable what the operator's role may not do, and the command refuses it again.
#pragma once

#include "core/accounts/Operator.h"

class QWidget;

// True when the operator at this seat may do it; otherwise shows the Chinese refusal and returns false.
bool mayDo(Accounts::Right right, QWidget* parent = nullptr);
