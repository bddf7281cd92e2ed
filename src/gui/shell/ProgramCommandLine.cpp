// The desktop program's command line.
#include "gui/shell/ProgramCommandLine.h"

#include "MmpiVersion.h"
#include "core/store/Server.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace {
// The program's options and the environment variable each one stands for.
struct Honoured {
  const char* name;
  const char* variable;
  const char* valueName;
  const char* description;
};
constexpr Honoured kHonoured[] = {
    {"data-dir", "MMPI_DATA_DIR", "文件夹",
     "使用这个数据文件夹（不写时：环境变量 MMPI_DATA_DIR，否则程序的数据文件夹）"},
    {"database", "MMPI_DATABASE_URL", "连接地址",
     "记录放在这个 PostgreSQL 数据库服务器上，如 postgresql://用户@主机/数据库（不写时：环境变量 "
     "MMPI_DATABASE_URL，否则程序的设置）"},
    {"workstation", "MMPI_WORKSTATION", "名称",
     "本工作站的名称，服务器上的答卷按它区分（不写时：环境变量 MMPI_WORKSTATION，否则设置，否则主机名）"},
};

// Qt's own options that take a value, and those that take none; both are the application's business.
const QStringList kQtWithValue{QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
                               QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
                               QStringLiteral("display"),         QStringLiteral("geometry"),
                               QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowtitle"),
                               QStringLiteral("qwindowicon"),     QStringLiteral("style"),
                               QStringLiteral("stylesheet"),      QStringLiteral("session")};
const QStringList kQtAlone{QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                           QStringLiteral("dograb"), QStringLiteral("sync")};

QString helpText() {
  QString out = QStringLiteral(
                    "mmpi %1：明尼苏达多相人格测验（MMPI-399）心理咨询工作台。\n\n"
                    "用法: mmpi [选项]\n\n"
                    "选项:\n")
                    .arg(QLatin1String(kMmpiVersion));
  for (const Honoured& h : kHonoured)
    out += QStringLiteral("  --%1 %2\n      %3\n")
               .arg(QLatin1String(h.name), QString::fromUtf8(h.valueName), QString::fromUtf8(h.description));
  out += QStringLiteral(
      "  -h, --help\n      显示用法\n"
      "  --version\n      显示版本\n\n"
      "另可用 Qt 的通用选项，如 -platform、-style、-session。批量工作请用 mmpi-tool（见 mmpi-tool --help）。\n\n"
      "退出码:\n"
      "  0  正常结束\n"
      "  1  无法写出用法或版本\n"
      "  2  命令行有误\n");
  return out;
}

int usageError(const QString& reason) {
  std::fputs(QStringLiteral("mmpi：%1\n用 mmpi --help 查看用法。\n").arg(reason).toUtf8().constData(), stderr);
  return 2;
}

// Standard output of help and version, checked as the tool checks it.
int printed(const QString& text) {
  std::fputs(text.toUtf8().constData(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("写出结果时出错。\n", stderr);
    return 1;
  }
  return 0;
}
}  // namespace

std::optional<int> takeProgramCommandLine(int argc, char** argv) {
  // Qt's options are taken out first; what is left must be the program's own.
  QStringList arguments{QStringLiteral("mmpi")};
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    const QString bare = a.startsWith(QLatin1Char('-')) && !a.startsWith(QLatin1String("--")) ? a.mid(1) : QString();
    if (kQtAlone.contains(bare)) continue;
    if (kQtWithValue.contains(bare.section(QLatin1Char('='), 0, 0))) {
      if (!bare.contains(QLatin1Char('='))) ++i;
      continue;
    }
    arguments << a;
  }
  QCommandLineParser parser;
  QList<QCommandLineOption> options;
  for (const Honoured& h : kHonoured)
    options.append({QString::fromLatin1(h.name), QString::fromUtf8(h.description), QString::fromUtf8(h.valueName)});
  options.append({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("显示用法")});
  options.append({QStringLiteral("version"), QStringLiteral("显示版本")});
  parser.addOptions(options);
  if (!parser.parse(arguments)) {
    const QStringList unknown = parser.unknownOptionNames();
    if (unknown.isEmpty()) {
      // A value option at the very end of the line, or a value given to an option that takes none.
      for (const QCommandLineOption& o : options)
        for (const QString& n : o.names()) {
          const QString dashed = (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
          if (!o.valueName().isEmpty() && arguments.last() == dashed)
            return usageError(QStringLiteral("选项 %1 后面缺少%2。").arg(dashed, o.valueName()));
          if (o.valueName().isEmpty())
            for (const QString& a : arguments)
              if (a.startsWith(dashed + QLatin1Char('=')))
                return usageError(QStringLiteral("选项 %1 不带值：%2").arg(dashed, a));
        }
      return usageError(parser.errorText());
    }
    QStringList named;
    for (const QString& n : unknown) named << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    return usageError(QStringLiteral("未知选项：%1").arg(named.join(QStringLiteral("、"))));
  }
  if (parser.isSet(QStringLiteral("help"))) return printed(helpText());
  if (parser.isSet(QStringLiteral("version")))
    return printed(QStringLiteral("mmpi %1\n").arg(QLatin1String(kMmpiVersion)));
  if (!parser.positionalArguments().isEmpty())
    return usageError(QStringLiteral("程序不接受参数：%1").arg(parser.positionalArguments().join(QLatin1Char(' '))));
  for (const Honoured& h : kHonoured) {
    const QString name = QString::fromLatin1(h.name);
    if (!parser.isSet(name)) continue;
    const QString value = parser.value(name).trimmed();
    if (value.isEmpty())
      return usageError(QStringLiteral("--%1 后面应写%2。").arg(name, QString::fromUtf8(h.valueName)));
    QString error;
    if (name == QLatin1String("database") && !Server::parse(value, &error)) return usageError(error);
    qputenv(h.variable, name == QLatin1String("data-dir") ? QFile::encodeName(value) : value.toUtf8());
  }
  return std::nullopt;
}
