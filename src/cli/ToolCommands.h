// The commands of mmpi-tool. Each command file declares its own options and positional arguments in
// a ToolCommand and runs on the parsed command line; the list of commands is in ToolCommands.cpp.
#pragma once

#include "core/accounts/Operator.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the tool returns: the same for every command, documented in --help and the README.
namespace Exit {
inline constexpr int Done = 0;     // everything done
inline constexpr int Refused = 1;  // some input refused, or something could not be read or written
inline constexpr int Usage = 2;    // the command line itself is wrong
}  // namespace Exit

// The parsed command line as a command sees it: its options (and the tool's own) and the positional
// arguments after the command name.
struct ToolArgs {
  const QCommandLineParser& parser;
  QStringList positional;

  bool isSet(const QString& name) const { return parser.isSet(name); }
  QString value(const QString& name) const { return parser.value(name); }
};

struct ToolCommand {
  QString name;
  QString summary;                    // one line in mmpi-tool --help
  QStringList usage;                  // what follows "mmpi-tool NAME" in each usage line
  QString details;                    // more lines for mmpi-tool NAME --help; may be empty
  QList<QCommandLineOption> options;  // the command's own options
  int (*run)(const ToolArgs& args) = nullptr;
  bool needsDataFolder = true;  // false: runs before any data folder is opened (init)
  // true: the data folder is only recovered from an interrupted switch, not checked (restore, the way
  // out of a folder the checks refuse)
  bool recoveryOnly = false;
  bool draws = false;      // lays out pages with fonts and pictures (needs a GUI application)
  bool seatFiles = false;  // works on the data folder's own files whatever store is set (migrate)
  // What the operator must be allowed to do where the store has accounts and login is on: the command
  // then runs only for --user NAME with the password (from --password-file or typed on the terminal).
  // A command on the data folder that declares none is for administrators; one without a data folder
  // (init) asks nothing.
  std::optional<Accounts::Right> right;
};

// Every command, in the order --help lists them.
const QList<ToolCommand>& toolCommands();
const ToolCommand* findToolCommand(const QString& name);

// The whole command line without the program name; the exit code.
int runToolCommandLine(const QStringList& arguments);
// The command named on a command line (the first word that is neither an option nor the value of
// one of the tool's own options); empty when there is none. Usable before the application exists.
QString toolCommandName(const QStringList& arguments);

// A password or passphrase: a line typed on the controlling terminal (/dev/tty, whatever standard
// input is) without echo after the prompt (nothing when the process has no terminal), or the first
// line of a file that only its owner may read or write (nothing, with the reason in *error, otherwise).
std::optional<QString> typedSecretly(const QString& prompt);
std::optional<QString> passwordFromFile(const QString& path, QString* error);

// Output of the commands, UTF-8 lines: the data a command produces (scores, tables, lists, help) to
// standard output, every message (success lines included) to standard error, so that a pipe or a
// file of the output holds only data.
void toolOut(const QString& text);
void toolErr(const QString& text);
// Said when standard output could not take everything written to it; the command then exits 1.
inline constexpr const char* kOutputFailed = "写出结果时出错。\n";
// A wrong command line: the reason and where to read the usage on standard error; returns Exit::Usage.
int toolUsageError(const ToolCommand& command, const QString& reason);

// Record IDs given as "12,15": each once, in the order given, empty parts skipped; nothing when a
// part is no whole number.
std::optional<QList<qint64>> toolIdList(const QString& text);

// The right the command needs where the records have accounts; nothing for a command without a data folder.
std::optional<Accounts::Right> neededRight(const ToolCommand& command);

// The commands.
ToolCommand scoreCommand();       // score answer sheets
ToolCommand statsCommand();       // the overall statistics table
ToolCommand checkCommand();       // every page read, the statistics' sums recounted
ToolCommand importDataCommand();  // load a licensed data set
ToolCommand reportCommand();      // printed reports as PDF
// report --compare: the retest comparison of the records listed as "ID,ID[,…]" into a PDF
int toolReportCompare(const QString& idList, const QString& pdf);
ToolCommand exportCommand();   // records as CSV
ToolCommand initCommand();     // set up a new data folder
ToolCommand groupCommand();    // a group's records, screening list or group report
ToolCommand backupCommand();   // a backup of the data folder
ToolCommand restoreCommand();  // put a backup back
ToolCommand migrateCommand();  // this seat's records into the shared server
ToolCommand auditCommand();    // the audit trail
ToolCommand subjectCommand();  // a copy of one person's data
ToolCommand eraseCommand();    // a person's records erased at their request
ToolCommand correctCommand();  // a record's personal data corrected
ToolCommand rescoreCommand();  // stored records scored again on the data set in use
// records past the retention policy, listed or processed
ToolCommand retentionCommand();
