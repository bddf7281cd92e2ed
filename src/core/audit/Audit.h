// The audit trail: one row for each thing done to the records, the accounts and the archive.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace Audit {

enum class Action {
  Login,
  LoginFailed,
  Logout,
  Lock,
  ReportOpened,   // a stored record's report shown
  ReportPrinted,  // printed
  ReportPdf,      // written to PDF
  Export,         // CSV, research export, transfer out, migrate
  Delete,
  Correct,  // a stored record's field changed
  ImportDataSet,
  Backup,
  Restore,
  AccountChange,     // added, disabled, password reset or changed, role changed, login switched on or off
  SittingSaved,      // a record saved from a place of a group sitting
  SittingAbandoned,  // a place of a group sitting given up
  RecordsListed,     // records' names and particulars put out as a list (the tool's group lists)
  Refused,           // something the operator's role may not do, asked and refused
  Rescore,           // stored records scored again on the data set in use
  ConsentNotice,     // the consent notice changed (the row names its new version)
  RetentionPolicy,   // the retention policy set or switched off (the row says which)
};

// Every action, in the order the window's list names them.
const QList<Action>& actions();
// "查看报告", "导出", …: how the window, the printout, the CSV and the tool name the action.
QString actionName(Action action);
// The word the store keeps ("report_opened"); stable across versions.
QString actionKey(Action action);
std::optional<Action> actionFromKey(const QString& key);
std::optional<Action> actionFromName(const QString& name);

// Adds the row (now, the current operator, this workstation, the action, the record IDs, a detail text)
// to the trail of the store in use. False with a Chinese message in *error when the row was not stored.
// The row is one statement: it is stored whole or not at all, and inside a transaction the caller has
// open on the records store it stands or falls with that transaction.
bool record(Action action, const QList<qint64>& recordIds = {}, const QString& detail = {}, QString* error = nullptr);

// The refusal a window or a command shows when an action that must be on the trail could not be put
// there: "未能写入审计记录，<notDone>。" and the cause on the next line, e.g. refusal("没有导出", why).
QString refusal(const QString& notDone, const QString& why);

// Record IDs as a short text of ascending ranges, every ID kept: {3,4,5,9,12,13} -> "3-5,9,12-13".
QString idText(QList<qint64> ids);
// The ranges such a text names ("3-5,9" -> {3,5}, {9,9}); a part that is no number or range is passed over.
QList<std::pair<qint64, qint64>> idRanges(const QString& text);

// The name of the person logged in to the operating system: who is written in the trail while no
// operator accounts are in use.
QString systemUser();
// The current operator as a row written now names them (Entry::who()).
QString currentWho();

// One row of the trail as read back.
struct Entry {
  qint64 id = 0;
  QDateTime at;  // UTC
  QString operatorName;
  bool byAccount = false;  // false: operatorName is the system user's name (no accounts in use)
  QString workstation;
  QString actionKey;  // as stored; actionName() of it, or the key itself for one this version does not know
  QString records;    // idText() of the records concerned
  QString detail;
  // The time as this computer shows it: "2024-05-01 16:30:00".
  QString localTime() const;
  // "张三", or "zhang（系统用户）" for a row written while no accounts were in use.
  QString who() const;
  QString actionText() const;
};

// Which rows to read: days are this computer's calendar days, both ends included; an empty or
// missing part does not narrow the rows.
struct Filter {
  QDate since, until;
  QString operatorName;
  std::optional<Action> action;
};
// The rows of the store in use in the order they were written.
bool read(const Filter& filter, QList<Entry>* rows, QString* error);
// The operator names that occur in the trail, sorted.
QStringList operatorNames(QString* error = nullptr);

// The column headings of the window, the printout, the CSV and the tool's output.
QStringList headings();
// The cells of one row in the order of headings().
QStringList cells(const Entry& e);
// The rows as a CSV file: UTF-8 with a byte-order mark, every text cell through Csv (a formula-like
// text stays text). The file appears whole or not at all.
bool writeCsv(const QString& path, const QList<Entry>& rows, QString* error);

// How well the store in use keeps the trail from being changed, one sentence for the window: on the
// files, the triggers; on a server, whether the program's own role could still change the table.
QString protection();

}  // namespace Audit
