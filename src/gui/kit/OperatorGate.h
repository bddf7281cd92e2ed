// The seams through which the subject's windows reach the operator: a password asked before the subject
// may leave the test or see the report, and the lock of the whole seat after a time without input.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace OperatorGate {

// Asks an operator for their password, saying why; true when it was given. With no check set (no
// accounts in use) it asks nothing and answers true.
using Check = std::function<bool(QWidget* parent, const QString& why)>;
void setCheck(Check check);
bool confirm(QWidget* parent, const QString& why);

// Locks the seat to the login window, keeping every window as it is; nothing while none is set.
using Lock = std::function<void()>;
void setLock(Lock lock);
void lock();

}  // namespace OperatorGate
