// The one program-wide record of the test in hand.
#pragma once

#include "core/base/FactorOrder.h"
#include "core/base/PersonalFields.h"
#include "core/session/Consent.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// One row of a norm table, single precision as read.
struct NormRow {
  float m_female = 0, sd_female = 0, m_male = 0, sd_male = 0;
};

using Scores = std::array<int16_t, FactorOrder::kFactors>;  // index 0..13 = factor positions 1..14

struct CurrentTestRecord : PersonalTexts {
  Scores raw{}, t_us{}, t_cn{};
  std::array<NormRow, FactorOrder::kFactors> norm_us{}, norm_cn{};
  int16_t unanswered = 0;
  // The answer sheet the scores were counted from, one character an item ('1' 是, '2' 否, '0' no
  // answer); empty when there is none (typed-in raw scores, a record stored without its answers).
  QByteArray answers;
  Scores snapshot_raw{};
  QStringList snapshot_names;
  // The paper sheet (PaperStore) these answers were entered from, until its report takes it; 0 for none.
  qint64 paper_sheet = 0;
  // The stored record (its ID) the test in hand was read from or saved as; 0 for a new result. The
  // audit trail names it when the report is shown, printed or written to PDF.
  qint64 record_id = 0;
  // The agreement to the notice, given before the personal data; stored with a new record.
  Consent::Agreement consent;

  // StartTest's clearing: the nine texts and raw, t_us, t_cn, the record it came from and the consent;
  // nothing else.
  void clearForNewTest();
};

CurrentTestRecord& CurrentTest();
