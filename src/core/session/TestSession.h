// The test in progress, kept beside its answers so that a test cut off by a crash can be resumed.
#pragma once

#include "core/session/CurrentTest.h"

#include <optional>

namespace TestSession {

// Records that a test of this subject has started (the nine texts of the record).
bool begin(const CurrentTestRecord& test, QString* error = nullptr);
// The test was finished or given up: nothing is left to resume.
void end();
// The record of this test was stored: the test kept for resuming is ended when it is this one
// (the same subject, the answer sheet holding this test's answers), and left alone otherwise.
void endFor(const CurrentTestRecord& test);
// The subject of a test that was started and neither finished nor given up, if any.
std::optional<CurrentTestRecord> unfinished();
// The first item (1..399) without an answer in the answer sheet; 399 when all are answered.
int firstUnanswered();

}  // namespace TestSession
