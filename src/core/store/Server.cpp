// Parsing and keeping the server connection setting.
#include "core/store/Server.h"

#include <QHash>
#include <QSettings>
#include <QSysInfo>
#include <QUrl>
#include <QUrlQuery>

namespace Server {
namespace {
// Turns a PostgreSQL URL into an Address and back, and decides which database setting applies. A
// choice made in the running process comes before the environment variable, and that before the
// saved setting. Saving passes the text through parse and stores the URL rebuilt from the result,
// which carries no password. The process-wide choice, the password prompt and the remembered
// passwords are shared state held without a lock, so calls from several threads need ordering from
// outside.
QString g_used;
bool g_files = false;
PasswordPrompt g_prompt;
// Keyed by the URL text exactly as given, so two spellings of one address are separate entries.
// The contents last only as long as the process.
QHash<QString, QString>& passwords() {
  static QHash<QString, QString> p;
  return p;
}
const char* const kUrlKey = "Database/Url";
const char* const kWorkstationKey = "Database/Workstation";
}  // namespace

bool isUrl(const QString& text) {
  return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
         text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// Query parameters are read after the URL's own parts and replace them: port 5432 and path /a with
// port=6000&dbname=b give port 6000 and database b.
std::optional<Address> parse(const QString& text, QString* error) {
  auto fail = [&](const QString& why) -> std::optional<Address> {
    if (error) *error = QStringLiteral("数据库连接设置有误：%1").arg(why);
    return std::nullopt;
  };
  const QString trimmed = text.trimmed();
  if (!isUrl(trimmed)) return fail(QStringLiteral("应以 postgresql:// 开头。"));
  // StrictMode reports malformed text, where the default mode would try to repair it.
  const QUrl u(trimmed, QUrl::StrictMode);
  // QUrl's reason quotes the whole text after "; source was", a password included: only the reason.
  if (!u.isValid()) return fail(u.errorString().section(QStringLiteral("; source was"), 0, 0));
  Address a;
  a.host = u.host();
  // 0 stands for no port given; display and url then leave it out.
  a.port = u.port(0);
  a.user = u.userName();
  a.password = u.password();
  // Drops the leading slash. An empty name is not refused yet, because dbname may still supply it.
  a.database = u.path().mid(1);
  const QUrlQuery query(u);
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (key == QLatin1String("host")) {
      a.host = value;
    } else if (key == QLatin1String("port")) {
      bool ok = false;
      a.port = value.toInt(&ok);
      if (!ok) return fail(QStringLiteral("端口 %1 不是数字。").arg(value));
    } else if (key == QLatin1String("user")) {
      a.user = value;
    } else if (key == QLatin1String("password")) {
      a.password = value;
    } else if (key == QLatin1String("dbname")) {
      a.database = value;
    } else if (key == QLatin1String("sslmode")) {
      static const QStringList modes{QStringLiteral("disable"),   QStringLiteral("allow"),
                                     QStringLiteral("prefer"),    QStringLiteral("require"),
                                     QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
      if (!modes.contains(value)) return fail(QStringLiteral("不认识的 sslmode：%1").arg(value));
      a.sslmode = value;
    } else if (key == QLatin1String("sslrootcert")) {
      a.sslrootcert = value;
    } else if (key == QLatin1String("connect_timeout")) {
      bool ok = false;
      // Only checks that the text is a number; the value is kept as text.
      value.toInt(&ok);
      if (!ok) return fail(QStringLiteral("connect_timeout %1 不是数字。").arg(value));
      a.connectTimeout = value;
    } else if (key == QLatin1String("application_name")) {
      a.applicationName = value;
    } else {
      // Refused rather than ignored, so a misspelt option does not go unnoticed.
      return fail(QStringLiteral("不认识的参数：%1").arg(key));
    }
  }
  // Checked after the loop so that it covers a port from either place; 70000 in the query is
  // refused here.
  if (a.port < 0 || a.port > 65535) return fail(QStringLiteral("端口 %1 不存在。").arg(a.port));
  if (a.database.isEmpty()) return fail(QStringLiteral("没有指明数据库名。"));
  return a;
}

// Leaves the password out, so the text can be shown. User op, host db1, port 5433 and database m
// give op@db1:5433/m.
QString Address::display() const {
  QString s;
  if (!user.isEmpty()) s += user + QLatin1Char('@');
  s += host.isEmpty() ? QStringLiteral("localhost") : host;
  if (port) s += QLatin1Char(':') + QString::number(port);
  return s + QLatin1Char('/') + database;
}

// Omits the password, which keeps it out of the saved setting.
QString Address::url() const {
  QUrl u;
  u.setScheme(QStringLiteral("postgresql"));
  u.setUserName(user);
  const bool socket = host.startsWith(QLatin1Char('/'));
  // QUrl takes no socket folder as a host; it travels as host= instead.
  u.setHost(socket ? QString() : host);
  if (port) u.setPort(port);
  u.setPath(QLatin1Char('/') + database);
  QUrlQuery q;
  if (socket) q.addQueryItem(QStringLiteral("host"), host);
  if (!sslmode.isEmpty()) q.addQueryItem(QStringLiteral("sslmode"), sslmode);
  if (!sslrootcert.isEmpty()) q.addQueryItem(QStringLiteral("sslrootcert"), sslrootcert);
  if (!connectTimeout.isEmpty()) q.addQueryItem(QStringLiteral("connect_timeout"), connectTimeout);
  if (!applicationName.isEmpty()) q.addQueryItem(QStringLiteral("application_name"), applicationName);
  u.setQuery(q);
  return u.toString(QUrl::FullyEncoded);
}

QString url() {
  // An explicit choice of files wins over everything, so an environment variable or saved address
  // cannot bring the server back. An empty result means no server is set.
  if (g_files) return {};
  if (!g_used.isEmpty()) return g_used;
  const QString env = qEnvironmentVariable("MMPI_DATABASE_URL").trimmed();
  if (!env.isEmpty()) return env;
  return saved();
}

// A blank text clears both choices, and url falls back to the environment and the saved setting.
void use(const QString& u) {
  g_used = u.trimmed();
  g_files = false;
}

void useFiles() {
  g_used.clear();
  g_files = true;
}

bool save(const QString& u, QString* error) {
  QSettings settings;
  // Blank text removes the setting instead of being parsed as an error.
  if (u.trimmed().isEmpty()) {
    settings.remove(QLatin1String(kUrlKey));
  } else {
    const auto a = parse(u, error);
    if (!a) return false;
    settings.setValue(QLatin1String(kUrlKey), a->url());
  }
  // Writes at once, so that status reports a failed write here; setValue alone would leave it for
  // later.
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    if (error) *error = QStringLiteral("无法保存数据库连接设置：设置文件 %1 不能写入。").arg(settings.fileName());
    return false;
  }
  return true;
}

QString saved() { return QSettings().value(QLatin1String(kUrlKey)).toString(); }

// A blank value at one step counts as unset and falls through to the next, ending with the
// machine's host name.
QString workstation() {
  const QString env = qEnvironmentVariable("MMPI_WORKSTATION").trimmed();
  if (!env.isEmpty()) return env;
  const QString set = QSettings().value(QLatin1String(kWorkstationKey)).toString().trimmed();
  if (!set.isEmpty()) return set;
  return QSysInfo::machineHostName();
}

bool saveWorkstation(const QString& name) {
  QSettings settings;
  if (name.trimmed().isEmpty())
    settings.remove(QLatin1String(kWorkstationKey));
  else
    settings.setValue(QLatin1String(kWorkstationKey), name.trimmed());
  settings.sync();
  return settings.status() == QSettings::NoError;
}

void setPasswordPrompt(PasswordPrompt prompt) { g_prompt = std::move(prompt); }

std::optional<QString> askPassword(const QString& server) {
  // Without a prompt the result is nullopt, which differs from an empty password.
  if (!g_prompt) return std::nullopt;
  return g_prompt(server);
}

// An unknown URL gives an empty string, the same as a remembered empty password.
QString rememberedPassword(const QString& u) { return passwords().value(u); }
void rememberPassword(const QString& u, const QString& password) { passwords().insert(u, password); }

}  // namespace Server
