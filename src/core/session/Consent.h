// The subject's agreement to the notice shown before the personal data: what the notice says, which
// version of it was shown, and who agreed (the subject, a guardian, or a signed paper form).
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace Consent {

// The notice as it stands in the settings, else the default text.
QString noticeText();
// The default: what is collected, why, who sees it, how long it is kept, whom to ask.
QString defaultNotice();
// Counts the notice's changes: 1 for the default, one more for each edit that changed the text.
int noticeVersion();
// Keeps a new notice text; the version goes up when the text differs from the one in force. An
// empty text goes back to the default (a new version too, when it was another text).
void setNotice(const QString& text);
// SHA-256 of the text's UTF-8 bytes, as 64 hex digits: shows later which text was agreed to.
QString digest(const QString& text);

// How the agreement was given.
enum class Way {
  Subject,   // the subject agreed on the screen (at the seat or on a phone)
  Guardian,  // the operator recorded a guardian's agreement
  Paper,     // the clerk confirmed that the paper form was signed
};
QString wayKey(Way way);  // "subject", "guardian", "paper": as the store keeps it
std::optional<Way> wayFromKey(const QString& key);

struct Agreement {
  QDateTime at;  // UTC; invalid while none was given
  int noticeVersion = 0;
  QString noticeDigest;
  Way way = Way::Subject;
  QString guardianName, guardianRelation;  // with Way::Guardian (a paper form may name one too)
  QString workstation;

  bool given() const { return at.isValid(); }
};

// An agreement given now to the notice in force, at this workstation.
Agreement agreeNow(Way way, const QString& guardianName = {}, const QString& guardianRelation = {});

// Below this age a guardian agrees for the subject.
inline constexpr int kGuardianAge = 14;
// True when the age text's number is below kGuardianAge (an age of 0 or none counts as not given).
bool guardianNeeded(const QString& ageText);
// "" when the guardian's particulars may be stored; otherwise why not, naming the field.
QString guardianFault(const QString& name, const QString& relation);

// One line for the report and the printout, e.g. "2027-01-03 09:30 受试者本人同意（告知书第 2 版）"
// or "… 监护人张三（父亲）同意（告知书第 2 版）"; "未记录" when none was given.
QString describe(const Agreement& agreement);

}  // namespace Consent
