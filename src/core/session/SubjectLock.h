// Whether the seat is handed to the subject during a test: the item window locked above everything, and
// the report kept for the operator when the test is finished.
#pragma once

namespace SubjectLock {

// The item window fills the screen above every other window, none of which can be reached, and leaving
// it before 完  成 needs an operator's password: always while accounts are in use or in subject mode,
// otherwise when the setting SubjectLock is "true".
bool locked();
// 完  成 shows the subject only that the test is finished, and the report opens after an operator's
// password: the setting SubjectMode, which by default follows whether accounts are in use.
bool subjectMode();

}  // namespace SubjectLock
