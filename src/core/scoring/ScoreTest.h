// Scoring the test just administered: the answer sheet in Achievement against the key in db2.db.
#pragma once

#include "core/scoring/ScoringKey.h"
#include "core/session/CurrentTest.h"

#include <QString>
#include <vector>

namespace Scoring {

// The answer sheet as stored: codes[k] is the Answer code of item k + 1.
struct AnswerSheet {
  std::vector<uint8_t> codes;
  int16_t unanswered = 0;  // rows whose keys is "" (or empty)
};

// A sheet of one character an item, '1' 是, '2' 否, '0' no answer (as the paper entry and the tool keep it).
AnswerSheet SheetFromCells(const QByteArray& cells);

// Reads keys of every Achievement row once. An ID that appears twice keeps its first row's answer.
bool ReadAnswerSheet(const QString& recordsDbPath, AnswerSheet& sheet, QString* error);

// The sheet as kept with a stored record: 399 characters, '1' 是, '2' 否, '0' no answer.
QByteArray sheetText(const AnswerSheet& sheet);

// Raw scores with the key, norms of Tfen and chTfen, T-scores by test.sex and the unanswered count,
// all into test. False with a Chinese message (norm table short, a standard deviation 0, a T-score
// beyond 16 bits, a file or table unreadable); test is then left exactly as it was.
bool ScoreTest(CurrentTestRecord& test, QString* error = nullptr);
// The same scoring of a sheet given in hand (a paper sheet entered by a clerk) instead of Achievement.
bool ScoreSheet(CurrentTestRecord& test, const AnswerSheet& sheet, QString* error = nullptr);

}  // namespace Scoring
