// The personal-data check and storing rules, apart from the window that collects the texts.
#pragma once

#include "core/session/CurrentTest.h"

#include <array>
#include <optional>

namespace PersonalData {

// The texts as they stand in the window: the six boxes (name, age, occupation, ethnic group, test
// date, address) and the three lists (sex, education, source).
struct Entry {
  std::array<QString, 6> text;
  std::array<QString, 3> combo;
};

// The message for an empty field, naming it ("姓名"): the form's own "请把资料填全！" and the field.
QString incompleteMessage(const QString& column);
// The text of the instructions the subject acknowledges before the personal data.
QString instructionsText();
// The choices offered for education and for the source (both lists also take a typed text).
QStringList educationChoices();
QStringList sourceChoices();
// The nine texts of an entry in entry order (name, sex, age, education, occupation, nation, test
// date, source, address), as typed.
PersonalTexts texts(const Entry& entry);

// Which of education and source must be one of their choices (the sitting page offers nothing else);
// the window's editable lists and the tool's sheets take any text.
struct Listed {
  bool education = false, source = false;
};
// The ages a new subject's data may give, in years.
inline constexpr int kYoungest = 1, kOldest = 120;

// The rule for a new subject's personal data, wherever it is entered (the window, the tool's sheets,
// the sitting page) and whenever a new record is saved: "" when the nine texts may be stored;
// otherwise why the first field in entry order may not, naming it. Every field holds something
// besides blanks; no text holds a control character; each fits its column once trimmed as saving
// trims it; the sex is 男 or 女; the age is a number of years from kYoungest to kOldest, "岁" after
// it allowed; the test date is a calendar date saving can read; education and source are among their choices where
// listed says so.
QString fault(const PersonalTexts& texts, Listed listed = {});
// Copies the entry into the nine texts of the record: name, occupation, ethnic group, test date and
// address trimmed; the age as its leading number; sex, education and source as they stand.
void store(const Entry& entry, CurrentTestRecord& test);
// The date column's canonical "yyyy-MM-dd" for a test-date text such as "2003.09.05", "2003.9.5",
// "2003-09-05", "2003/9/5" or "2003年9月5日"; nothing for a text that is no calendar date.
std::optional<QString> storeDate(const QString& text);
// The number the age text begins with (blanks before it ignored), as saving stores it; 0 when it
// begins with none. Nothing when the number is out of range.
std::optional<double> ageNumber(const QString& text);
// The number a text begins with, blanks anywhere ignored, as plain decimal text ("25岁" → "25",
// "3.5" → "3.5"); "0" when it begins with no number. Full-width digits count as digits.
QString leadingNumber(const QString& text);

}  // namespace PersonalData
