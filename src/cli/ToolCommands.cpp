// The command line of mmpi-tool: finding the command, parsing its options with the tool's own, the
// help texts, and the data folder every command but init works on.
#include "cli/ToolCommands.h"

#include "MmpiVersion.h"
#include "core/login/AccountStore.h"
#include "core/store/DataFolder.h"
#include "core/store/Server.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {
const QString kDataDir = QStringLiteral("data-dir");
const QString kDatabase = QStringLiteral("database");
const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");
const QString kUser = QStringLiteral("user");
const QString kPasswordFile = QStringLiteral("password-file");

// The options every command takes, before or after the command name.
QList<QCommandLineOption> commonOptions() {
  return {{kDataDir, QStringLiteral("使用这个数据文件夹（不写时：环境变量 MMPI_DATA_DIR，否则程序的数据文件夹）"),
           QStringLiteral("文件夹")},
          {kDatabase,
           QStringLiteral("记录放在这个 PostgreSQL 数据库服务器上，如 postgresql://用户@主机/数据库（不写时：环境变量 "
                          "MMPI_DATABASE_URL，否则程序的设置；都没有时用数据文件夹里的文件）"),
           QStringLiteral("连接地址")},
          {kUser, QStringLiteral("以这个操作员登录（数据库有操作员账户且登录开启时，涉及记录的命令都要登录）"),
           QStringLiteral("用户名")},
          {kPasswordFile,
           QStringLiteral("操作员的密码在这个文件的第一行（文件只能由本人读写，如 chmod 600；不写时在终端输入）"),
           QStringLiteral("文件")},
          {{QStringLiteral("h"), kHelp}, QStringLiteral("显示用法")},
          {kVersion, QStringLiteral("显示版本")}};
}

const QString kExitCodes = QStringLiteral(
    "退出码:\n"
    "  0  全部完成\n"
    "  1  有输入被拒绝，或有文件无法读写\n"
    "  2  命令行有误\n");

// Columns as a terminal shows them: Chinese characters take two.
int displayWidth(const QString& s) {
  int w = 0;
  for (const QChar c : s) w += c.unicode() >= 0x1100 ? 2 : 1;
  return w;
}

QString optionText(const QCommandLineOption& o) {
  QStringList names;
  for (const QString& n : o.names()) names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
  QString text = names.join(QStringLiteral(", "));
  if (!o.valueName().isEmpty()) text += QLatin1Char(' ') + o.valueName();
  return text;
}

// "  left   text" lines with the texts in one column.
QString table(const QList<std::pair<QString, QString>>& rows) {
  int width = 0;
  for (const auto& r : rows) width = std::max(width, displayWidth(r.first));
  QString out;
  for (const auto& [left, text] : rows)
    out += QStringLiteral("  ") + left + QString(width - displayWidth(left) + 2, QLatin1Char(' ')) + text +
           QLatin1Char('\n');
  return out;
}

QString optionTable(const QList<QCommandLineOption>& options) {
  QList<std::pair<QString, QString>> rows;
  for (const QCommandLineOption& o : options) rows.append({optionText(o), o.description()});
  return table(rows);
}

QString versionText() { return QStringLiteral("mmpi-tool %1\n").arg(QLatin1String(kMmpiVersion)); }

QString generalHelp() {
  QList<std::pair<QString, QString>> commands;
  for (const ToolCommand& c : toolCommands()) commands.append({c.name, c.summary});
  return QStringLiteral("mmpi-tool %1：在程序的数据文件夹上做批量工作。\n\n").arg(QLatin1String(kMmpiVersion)) +
         QStringLiteral(
             "用法: mmpi-tool 命令 [选项] [参数…]\n"
             "      mmpi-tool 命令 --help   显示该命令的用法\n\n"
             "命令:\n") +
         table(commands) + QStringLiteral("\n选项（各命令通用，写在命令之前或之后均可）:\n") +
         optionTable(commonOptions()) + QLatin1Char('\n') + kExitCodes;
}

QString commandHelp(const ToolCommand& c) {
  QString out;
  for (int i = 0; i < c.usage.size(); ++i)
    out += (i ? QStringLiteral("      mmpi-tool ") : QStringLiteral("用法: mmpi-tool ")) + c.name +
           (c.usage[i].isEmpty() ? QString() : QLatin1Char(' ') + c.usage[i]) + QLatin1Char('\n');
  out += QLatin1Char('\n') + c.summary + QStringLiteral("。\n");
  if (!c.details.isEmpty()) out += c.details + QLatin1Char('\n');
  if (const auto right = neededRight(c))
    out += QStringLiteral("数据库有操作员账户且登录开启时，须用 --user 登录，角色须有权%1。\n")
               .arg(Accounts::rightName(*right));
  out += QStringLiteral("\n选项:\n") + optionTable(c.options + commonOptions()) + QLatin1Char('\n') + kExitCodes;
  return out;
}

// Every option name that takes a value, of the tool and of any command: the word after one of them
// is that value, never the command.
QStringList valueOptionNames() {
  QStringList names;
  auto add = [&names](const QList<QCommandLineOption>& options) {
    for (const QCommandLineOption& o : options)
      if (!o.valueName().isEmpty()) names += o.names();
  };
  add(commonOptions());
  for (const ToolCommand& c : toolCommands()) add(c.options);
  return names;
}

// Why QCommandLineParser refused the line, in the tool's words.
QString parseFault(const QCommandLineParser& parser, const QStringList& arguments,
                   const QList<QCommandLineOption>& options) {
  const QStringList unknown = parser.unknownOptionNames();
  if (!unknown.isEmpty()) {
    QStringList named;
    for (const QString& n : unknown) named << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    return QStringLiteral("未知选项：%1").arg(named.join(QStringLiteral("、")));
  }
  // The other refusals: a value given to an option that takes none ("--save=x"), or a value option at
  // the very end of the line.
  for (const QString& a : arguments)
    for (const QCommandLineOption& o : options)
      for (const QString& n : o.names())
        if (o.valueName().isEmpty() && (a.startsWith(QStringLiteral("--") + n + QLatin1Char('=')) ||
                                        a.startsWith(QStringLiteral("-") + n + QLatin1Char('='))))
          return QStringLiteral("选项 %1 不带值：%2").arg(a.section(QLatin1Char('='), 0, 0), a);
  if (!arguments.isEmpty())
    for (const QCommandLineOption& o : options)
      for (const QString& n : o.names())
        if (!o.valueName().isEmpty() &&
            (arguments.last() == QStringLiteral("--") + n || arguments.last() == QStringLiteral("-") + n))
          return QStringLiteral("选项 %1 后面缺少%2。").arg(arguments.last(), o.valueName());
  return parser.errorText();
}

// The password asked on the terminal without echo; nothing when there is no terminal.
std::optional<QString> terminalPassword(const QString& server) {
  return typedSecretly(QStringLiteral("%1 的密码：").arg(server));
}

// Where the store has accounts and login is on: the operator named by --user signs in, and the
// command runs only when the role allows it. False with the reason said.
bool signIn(const ToolCommand& command, const QCommandLineParser& parser) {
  const std::optional<Accounts::Right> right = neededRight(command);
  if (!right) return true;
  const QString prefix = QStringLiteral("mmpi-tool %1：").arg(command.name);
  QString error;
  if (!Accounts::loadState(&error)) {
    // A store that cannot be read has no accounts to keep: the way out (restore) stays open.
    if (command.recoveryOnly) return true;
    toolErr(prefix + error + QLatin1Char('\n'));
    return false;
  }
  if (!Accounts::inUse()) return true;
  const QString user = parser.value(kUser);
  if (user.isEmpty()) {
    toolErr(prefix + QStringLiteral("这里的记录有操作员账户保护，请用 --user 用户名 登录（密码用 --password-file "
                                    "文件给出，或在终端输入）。\n"));
    return false;
  }
  std::optional<QString> password = parser.isSet(kPasswordFile)
                                        ? passwordFromFile(parser.value(kPasswordFile), &error)
                                        : typedSecretly(QStringLiteral("操作员 %1 的密码：").arg(user));
  if (!password) {
    if (error.isEmpty()) error = QStringLiteral("没有终端可以输入密码，请用 --password-file 文件 给出密码。");
    toolErr(prefix + error + QLatin1Char('\n'));
    return false;
  }
  const bool in = Accounts::logIn(user, *password, &error);
  password->fill(QLatin1Char(' '));
  if (!in) {
    toolErr(prefix + error + QLatin1Char('\n'));
    return false;
  }
  if (!Accounts::allows(Accounts::current().role, *right)) {
    toolErr(prefix + Accounts::refuse(*right, QStringLiteral("mmpi-tool %1").arg(command.name)) + QLatin1Char('\n'));
    Accounts::logOut();
    return false;
  }
  return true;
}

// The store the command works on: --database, else what the environment or the settings name; the
// seat's own files for a command that reads them. False, with the reason, for a URL that is no server's.
bool chooseStore(const ToolCommand& command, const QCommandLineParser& parser, QString* error) {
  Server::setPasswordPrompt(terminalPassword);
  if (parser.isSet(kDatabase)) {
    const QString url = parser.value(kDatabase);
    if (url.isEmpty()) {
      *error = QStringLiteral("--database 后面应写一个连接地址。");
      return false;
    }
    if (!Server::parse(url, error)) return false;
    Server::use(url);
  }
  if (command.seatFiles) Server::useFiles();
  return true;
}

// Parses the arguments (without the program's name) with these options.
bool parse(QCommandLineParser& parser, const QStringList& arguments, const QList<QCommandLineOption>& options) {
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.addOptions(options);
  return parser.parse(QStringList{QStringLiteral("mmpi-tool")} + arguments);
}

// The folder named by --data-dir or MMPI_DATA_DIR must already be a data folder: a typing error must not
// become a new, empty one. Without either, the program's own folder is used and filled as the program
// fills it on first start.
bool openDataFolder(const QCommandLineParser& parser, bool recoveryOnly, QString* error) {
  QString named = parser.value(kDataDir);
  if (parser.isSet(kDataDir) && named.isEmpty()) {
    *error = QStringLiteral("--data-dir 后面应写一个文件夹。");
    return false;
  }
  if (named.isEmpty()) named = qEnvironmentVariable("MMPI_DATA_DIR");
  if (!named.isEmpty()) {
    if (recoveryOnly ? !QFileInfo(named).isDir() : !DataFolder::isDataFolder(named, error)) {
      if (recoveryOnly) *error = QStringLiteral("数据文件夹 %1 不存在。").arg(QDir::toNativeSeparators(named));
      *error += QStringLiteral("\n新的数据文件夹可以用 mmpi-tool init %1 建立。").arg(QDir::toNativeSeparators(named));
      return false;
    }
    DataFolder::setPath(named);
  }
  // An interrupted import or restore is finished or undone first; what was found is said.
  QString notice;
  const bool ok = recoveryOnly ? DataFolder::recoverSwitch(error, &notice) : DataFolder::ensure(error, &notice);
  if (!notice.isEmpty()) toolErr(notice + QLatin1Char('\n'));
  return ok;
}
}  // namespace

std::optional<QString> typedSecretly(const QString& prompt) {
  // The controlling terminal, not standard input: sheets may come down a pipe while the password is
  // typed by the person at the terminal, and the prompt never mixes with the output.
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return std::nullopt;
  auto say = [tty](const QByteArray& text) {
    for (qsizetype done = 0; done < text.size();) {
      const ssize_t w = ::write(tty, text.constData() + done, size_t(text.size() - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;
      done += w;
    }
  };
  termios old{};
  const bool quiet = ::tcgetattr(tty, &old) == 0;
  if (quiet) {
    termios noEcho = old;
    noEcho.c_lflag &= ~tcflag_t(ECHO);
    noEcho.c_lflag |= tcflag_t(ECHONL | ICANON);
    ::tcsetattr(tty, TCSAFLUSH, &noEcho);
  }
  say(prompt.toUtf8());
  QByteArray line;
  bool ended = false;
  for (char c; !ended;) {
    const ssize_t got = ::read(tty, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || c == '\n') break;
    line += c;
    if (line.size() > 4096) ended = true;  // no password is that long: what follows is not read
  }
  if (quiet)
    ::tcsetattr(tty, TCSAFLUSH, &old);
  else
    say("\n");
  ::close(tty);
  if (line.endsWith('\r')) line.chop(1);
  const QString typed = QString::fromUtf8(line);
  line.fill(' ');
  return typed;
}

std::optional<QString> passwordFromFile(const QString& path, QString* error) {
  const QString shown = QDir::toNativeSeparators(path);
  const QFileInfo info(path);
  if (!info.isFile()) {
    *error = QStringLiteral("密码文件 %1 不存在或不是文件。").arg(shown);
    return std::nullopt;
  }
  constexpr auto kOthers =
      QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  // Another user's file could be changed by them at any time: only the caller's own is a secret.
  if (info.ownerId() != ::geteuid()) {
    *error =
        QStringLiteral("密码文件 %1 不属于运行本工具的用户，不能使用；请用自己的文件（chown 或另建一个）。").arg(shown);
    return std::nullopt;
  }
  if (info.permissions() & kOthers) {
    *error =
        QStringLiteral("密码文件 %1 其他用户也可以读写，不能使用；请用 chmod 600 %1 改为只有本人可以读写。").arg(shown);
    return std::nullopt;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("无法读取密码文件 %1：%2").arg(shown, file.errorString());
    return std::nullopt;
  }
  QByteArray line = file.readLine(4096);
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  if (line.isEmpty()) {
    *error = QStringLiteral("密码文件 %1 的第一行是空的。").arg(shown);
    return std::nullopt;
  }
  return QString::fromUtf8(line);
}

const QList<ToolCommand>& toolCommands() {
  static const QList<ToolCommand> commands{scoreCommand(),   statsCommand(),   importDataCommand(), reportCommand(),
                                           exportCommand(),  groupCommand(),   initCommand(),       backupCommand(),
                                           restoreCommand(), migrateCommand(), auditCommand(),      checkCommand(),
                                           subjectCommand(), eraseCommand(),   correctCommand(),    rescoreCommand(),
                                           retentionCommand()};
  return commands;
}

std::optional<QList<qint64>> toolIdList(const QString& text) {
  QList<qint64> ids;
  for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 id = part.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    if (!ids.contains(id)) ids << id;
  }
  return ids;
}

std::optional<Accounts::Right> neededRight(const ToolCommand& command) {
  if (!command.needsDataFolder) return std::nullopt;
  return command.right.value_or(Accounts::Right::ManageAccounts);
}

const ToolCommand* findToolCommand(const QString& name) {
  for (const ToolCommand& c : toolCommands())
    if (c.name == name) return &c;
  return nullptr;
}

QString toolCommandName(const QStringList& arguments) {
  const QStringList takesValue = valueOptionNames();
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--")) return i + 1 < arguments.size() ? arguments[i + 1] : QString();
    if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
      const QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
      if (!name.contains(QLatin1Char('=')) && takesValue.contains(name)) ++i;
      continue;
    }
    return a;
  }
  return {};
}

void toolOut(const QString& text) { std::fputs(text.toUtf8().constData(), stdout); }
void toolErr(const QString& text) { std::fputs(text.toUtf8().constData(), stderr); }

int toolUsageError(const ToolCommand& command, const QString& reason) {
  toolErr(QStringLiteral("mmpi-tool %1：%2\n用 mmpi-tool %1 --help 查看用法。\n").arg(command.name, reason));
  return Exit::Usage;
}

namespace {
int runLine(const QStringList& arguments) {
  const QString name = toolCommandName(arguments);
  if (name.isEmpty()) {
    QCommandLineParser parser;
    if (!parse(parser, arguments, commonOptions())) {
      toolErr(QStringLiteral("mmpi-tool：%1\n用 mmpi-tool --help 查看用法。\n")
                  .arg(parseFault(parser, arguments, commonOptions())));
      return Exit::Usage;
    }
    if (parser.isSet(kHelp)) {
      toolOut(generalHelp());
      return Exit::Done;
    }
    if (parser.isSet(kVersion)) {
      toolOut(versionText());
      return Exit::Done;
    }
    if (!arguments.isEmpty()) toolErr(QStringLiteral("mmpi-tool：缺少命令。\n\n"));
    toolErr(generalHelp());
    return Exit::Usage;
  }
  const ToolCommand* command = findToolCommand(name);
  if (!command) {
    QStringList names;
    for (const ToolCommand& c : toolCommands()) names << c.name;
    toolErr(QStringLiteral("mmpi-tool：未知命令 %1。可用的命令：%2\n用 mmpi-tool --help 查看用法。\n")
                .arg(name, names.join(QStringLiteral("、"))));
    return Exit::Usage;
  }

  QCommandLineParser parser;
  const QList<QCommandLineOption> options = command->options + commonOptions();
  if (!parse(parser, arguments, options)) return toolUsageError(*command, parseFault(parser, arguments, options));
  if (parser.isSet(kHelp)) {
    toolOut(commandHelp(*command));
    return Exit::Done;
  }
  if (parser.isSet(kVersion)) {
    toolOut(versionText());
    return Exit::Done;
  }
  QStringList positional = parser.positionalArguments();
  positional.removeOne(name);  // the command word itself, the first positional argument
  {
    QString error;
    if (!chooseStore(*command, parser, &error)) return toolUsageError(*command, error);
  }
  if (command->needsDataFolder) {
    QString error;
    if (!openDataFolder(parser, command->recoveryOnly, &error)) {
      toolErr(error + QLatin1Char('\n'));
      return Exit::Refused;
    }
  }
  if (!signIn(*command, parser)) return Exit::Refused;
  const int code = command->run(ToolArgs{parser, positional});
  if (!Accounts::current().name.isEmpty()) Accounts::logOut();
  return code;
}
}  // namespace

int runToolCommandLine(const QStringList& arguments) {
  int code = runLine(arguments);
  // What went to standard output must have arrived there: a full disk or a closed file is a failure
  // of the command, whatever it wrote.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs(kOutputFailed, stderr);
    if (code == Exit::Done) code = Exit::Refused;
  }
  return code;
}
