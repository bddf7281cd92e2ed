// The scoring procedure written out step for step on the store's cursors: one query on tab1 per
// factor, one find-first on Achievement per key entry. Tests hold the in-memory counting against it;
// the scoring benchmark times it.
#pragma once

#include "core/base/FactorOrder.h"
#include "core/scoring/Scoring.h"
#include "core/store/Cursor.h"
#include "core/store/DataFolder.h"
#include "core/session/CurrentTest.h"

inline bool referenceScoreTest(CurrentTestRecord& test, QString* error = nullptr) {
  Cursor items, key, tfen, chtfen;
  if (!items.open(DataFolder::recordsDb(), QStringLiteral("Achievement"), error) ||
      !tfen.open(DataFolder::recordsDb(), QStringLiteral("Tfen"), error) ||
      !chtfen.open(DataFolder::recordsDb(), QStringLiteral("chTfen"), error))
    return false;
  tfen.moveFirst();
  chtfen.moveFirst();
  test.raw.fill(0);
  const QString yes = QStringLiteral("是"), no = QStringLiteral("否");
  for (int i = 0; i < 14; ++i) {
    if (!key.open(DataFolder::keyDb(), QStringLiteral("select * from tab1 where type = ?"), error,
                  {FactorOrder::typeStrings()[i]}))
      return false;
    test.raw[i] = 0;
    Scoring::LoadNorms(i, tfen, chtfen, test);
    for (; !key.atEnd(); key.moveNext()) {
      const int y = key.field(QStringLiteral("yes")).toInt();
      const int n = key.field(QStringLiteral("no")).toInt();
      if (y != 0 && items.findFirst(QStringLiteral("ID"), y) && items.text(QStringLiteral("keys")) == yes)
        ++test.raw[i];
      if (n != 0 && items.findFirst(QStringLiteral("ID"), n) && items.text(QStringLiteral("keys")) == no) ++test.raw[i];
    }
  }
  if (!Scoring::ComputeTScores(test, error)) return false;
  int16_t unanswered = 0;
  for (items.moveFirst(); !items.atEnd(); items.moveNext())
    if (items.text(QStringLiteral("keys")).isEmpty()) ++unanswered;
  test.unanswered = unanswered;
  return true;
}
