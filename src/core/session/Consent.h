// The subject's agreement to the notice shown before the personal data: what the notice says, which
// version of it was shown, and who agreed (the subject, a guardian, or a signed paper form).
#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace Consent {

// The notice in force and its version, read together. It is kept in the records store (mmpi_meta,
// under the names of the settings keys ConsentNotice and ConsentNoticeVersion), so that every seat of
// a server and every user of a data folder shows the same text with the same digest; a store that
// keeps none yet takes the settings file's, else the default text as version 1.
struct Notice {
  QString text;
  int version = 1;
};
Notice notice();
QString noticeText();
int noticeVersion();
// The default: what is collected, why, who sees it, how long it is kept, whom to ask.
QString defaultNotice();
// The pieces the notice's editor (core/rights/NoticeEdit) writes with: the store's keys, the settings
// file's notice, and the store's own (none while it keeps none); with lock, on a server, its rows are
// held until the caller's transaction ends.
QString noticeTextKey();
QString noticeVersionKey();
Notice settingsNotice();
std::optional<Notice> storedNotice(const QSqlDatabase& db, bool lock = false);
// The longest notice kept: a few pages.
inline constexpr int kNoticeMaxLength = 20000;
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

// An agreement given now, at this workstation, to the notice shown (agreeNow: the one in force).
Agreement agreeTo(const Notice& shown, Way way, const QString& guardianName = {}, const QString& guardianRelation = {});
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
