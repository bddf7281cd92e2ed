// The shared store on a PostgreSQL server: the connection setting, the workstation name, the password.
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace Server {

// A connection URL taken apart: postgresql://[user[:password]@][host][:port][/database][?key=value&...]
// with the keys host, port, user, password, dbname, sslmode, sslrootcert, connect_timeout and
// application_name. A socket folder may stand in host= (postgresql://mmpi@/mmpi?host=/run/postgresql).
struct Address {
  QString host, user, password, database, sslmode, sslrootcert, connectTimeout, applicationName;
  int port = 0;
  // user@host:port/database, what messages name; never the password.
  QString display() const;
  // The URL again, without the password (what is saved and what names the connection).
  QString url() const;
};

// True for a text that is a server URL rather than a file path.
bool isUrl(const QString& text);
// Parses a URL; nothing, with a Chinese message, for one that is not a PostgreSQL URL.
std::optional<Address> parse(const QString& url, QString* error = nullptr);

// The server in use, or "" for the SQLite files of the data folder (the default): the URL given by
// use() (the tool's --database), else $MMPI_DATABASE_URL, else the one saved in the settings.
QString url();
void use(const QString& url);
// The data folder's files from now on, whatever the environment or the settings name.
void useFiles();
// The setting kept for the next start, without any password; "" goes back to the SQLite files.
bool save(const QString& url, QString* error = nullptr);
QString saved();

// This seat's name on the server: $MMPI_WORKSTATION, else the saved setting, else the host name.
// Answer sheets and the test in progress are kept per workstation.
QString workstation();
bool saveWorkstation(const QString& name);

// Asked for the password when the server wants one and neither the URL nor the password file has
// it; the answer stays in memory for this run only. Without a prompt, the connection fails.
using PasswordPrompt = std::function<std::optional<QString>(const QString& server)>;
void setPasswordPrompt(PasswordPrompt prompt);
std::optional<QString> askPassword(const QString& server);
// The password given for this server during this run, if any.
QString rememberedPassword(const QString& url);
void rememberPassword(const QString& url, const QString& password);

}  // namespace Server
