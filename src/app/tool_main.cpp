// mmpi-tool: batch work on the same data folder and code as the program.
#include "core/print/Fonts.h"
#include "cli/ToolCommands.h"
#include "core/store/DataFolder.h"

#include "MmpiVersion.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
void usage() {
  std::fputs(
      "用法: mmpi-tool 命令 [--data-dir 文件夹] [参数…]\n"
      "命令:\n"
      "  score        计分答卷（每行：性别、制表符、399 个 1/2/0）\n"
      "  stats        总体统计表\n"
      "  import-data  导入授权数据（文件夹）\n"
      "  report       生成报告 PDF\n"
      "  export       导出记录为 CSV、XLSX 或 SPSS (.sav)\n"
      "mmpi-tool --version 显示版本\n",
      stderr);
}
}  // namespace

int main(int argc, char** argv) {
  // Reports are drawn with fonts and pictures, which need a GUI application; no screen is needed.
  const bool drawing = argc > 1 && std::strcmp(argv[1], "report") == 0;
  if (drawing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir runtime;  // a private runtime folder where the session has none
  if (drawing && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid()) {
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  }
  std::unique_ptr<QCoreApplication> holder(drawing ? new QGuiApplication(argc, argv)
                                                   : new QCoreApplication(argc, argv));
  QCoreApplication& app = *holder;
  QCoreApplication::setApplicationName(QStringLiteral("mmpi399"));
  QCoreApplication::setOrganizationName(QStringLiteral("mmpi399"));
  if (drawing) Fonts::installSubstitutions();
  QStringList args = app.arguments().mid(1);
  if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
    usage();
    return args.isEmpty() ? 2 : 0;
  }
  if (args.first() == QLatin1String("--version")) {
    std::printf("mmpi-tool %s\n", kMmpiVersion);
    return 0;
  }
  const QString command = args.takeFirst();
  const int at = args.indexOf(QStringLiteral("--data-dir"));
  if (at >= 0) {
    if (at + 1 >= args.size()) {
      std::fputs("--data-dir 需要一个文件夹\n", stderr);
      return 2;
    }
    DataFolder::setPath(args.at(at + 1));
    args.remove(at, 2);
  }
  QString error;
  if (!DataFolder::ensure(&error)) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return 1;
  }
  using Command = int (*)(const QStringList&);
  const std::pair<const char*, Command> commands[] = {{"score", toolScore},
                                                      {"stats", toolStats},
                                                      {"import-data", toolImportData},
                                                      {"report", toolReport},
                                                      {"export", toolExport}};
  for (const auto& [name, run] : commands)
    if (command == QLatin1String(name)) return run(args);
  std::fprintf(stderr, "未知命令：%s\n", command.toUtf8().constData());
  usage();
  return 2;
}
