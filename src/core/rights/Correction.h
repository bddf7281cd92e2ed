// Correcting a stored record's personal data at the subject's request or on finding a mistake: the
// personal-data window's rules, in one transaction with the correction kept beside the record (the
// old and new values, the reason, when and who) and a trail row naming only the fields changed. The scores stay unless
// the sex changes: then the kept answers are scored again, the old scores kept in the score history, and a record
// without answers keeps its sex.
#pragma once

#include "core/base/PersonalFields.h"
#include "core/records/StoredCorrections.h"

#include <QString>
#include <QStringList>

namespace Correction {

// The record's personal data as the report shows them (entry order); false with the reason.
bool current(qint64 id, PersonalTexts* texts, QString* error);

// The record's earlier corrections, oldest first; false with the reason.
bool history(qint64 id, QList<StoredCorrections::Entry>* entries, QString* error);

// Corrects record `id` to these nine texts for `reason`. *changes lists what changed ("姓名：“张山” →
// “张三”"); none and true when nothing differs. `loaded` are the texts current() gave the operator, who
// edited them: when the record was changed elsewhere since, nothing is written (the operator's old
// texts would undo that change unseen). The caller checks the operator's right. False with a Chinese
// reason, nothing changed.
bool correct(qint64 id, const PersonalTexts& loaded, const PersonalTexts& texts, const QString& reason,
             QStringList* changes, QString* error);

}  // namespace Correction
