// The personal-data check and storing rules, apart from the window that collects the texts.
#pragma once

#include "core/session/CurrentTest.h"

#include <array>

namespace PersonalData {

// The texts as they stand in the window: the six boxes (name, age, occupation, ethnic group, test
// date, address) and the three lists (sex, education, source).
struct Entry {
  std::array<QString, 6> text;
  std::array<QString, 3> combo;
};

// The one message for any empty field.
QString incompleteMessage();
// The text of the instructions the subject acknowledges before the personal data.
QString instructionsText();
// The choices offered for education and for the source (both lists also take a typed text).
QStringList educationChoices();
QStringList sourceChoices();
// Every box and list holds some text; a text of blanks only counts as filled.
bool complete(const Entry& entry);
// "" when every text may be stored; otherwise why the first one may not, naming its field (a
// control character such as a NUL or a line break).
QString textFault(const Entry& entry);
// Copies the entry into the nine texts of the record: name, occupation, ethnic group, test date and
// address trimmed; the age as its leading number; sex, education and source as they stand.
void store(const Entry& entry, CurrentTestRecord& test);
// The number a text begins with, blanks anywhere ignored, as plain decimal text ("25岁" → "25",
// "3.5" → "3.5"); "0" when it begins with no number. Full-width digits count as digits.
QString leadingNumber(const QString& text);

}  // namespace PersonalData
