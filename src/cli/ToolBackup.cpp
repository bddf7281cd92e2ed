// mmpi-tool backup FOLDER: a backup of the data folder (or the server's database) into a new folder
// inside FOLDER, made by the same writer as the backup window; for a nightly job.
#include "cli/ToolCommands.h"
#include "core/audit/Audit.h"
#include "core/transfer/BackupRestore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {
const QString kPassphraseFile = QStringLiteral("passphrase-file");

int runBackup(const ToolArgs& args) {
  if (args.positional.size() != 1)
    return toolUsageError(backupCommand(), args.positional.isEmpty() ? QStringLiteral("缺少保存备份的文件夹。")
                                                                     : QStringLiteral("只能给一个文件夹。"));
  const QString parent = args.positional.first();
  const QString shown = QDir::toNativeSeparators(QFileInfo(parent).absoluteFilePath());
  QString passphrase, error;
  if (args.isSet(kPassphraseFile)) {
    const std::optional<QString> given = passwordFromFile(args.value(kPassphraseFile), &error);
    if (!given) {
      toolErr(QStringLiteral("没有备份：%1\n").arg(error));
      return Exit::Refused;
    }
    passphrase = *given;
  }
  if (!QFileInfo(parent).isDir()) {
    toolErr(QStringLiteral("没有备份：找不到文件夹 %1。\n").arg(shown));
    return Exit::Refused;
  }
  // A backup copies every record out of the program: not made without its row on the trail.
  if (!Audit::record(Audit::Action::Backup, {},
                     QStringLiteral("mmpi-tool backup：备份到文件夹 %1%2")
                         .arg(shown, passphrase.isEmpty() ? QString() : QStringLiteral("（有密码保护）")),
                     &error)) {
    toolErr(Audit::refusal(QStringLiteral("没有备份"), error) + QLatin1Char('\n'));
    return Exit::Refused;
  }
  QString folder;
  const bool made = BackupRestore::backup(parent, &folder, &error, QDateTime::currentDateTime(), passphrase);
  passphrase.fill(QLatin1Char(' '));
  if (!made) {
    Audit::record(Audit::Action::Backup, {}, QStringLiteral("mmpi-tool backup 未完成：%1").arg(error));
    toolErr(QStringLiteral("备份失败：%1\n").arg(error));
    return Exit::Refused;
  }
  // The new folder is the command's result: a nightly job may keep or rotate it.
  toolOut(QDir::toNativeSeparators(folder) + QLatin1Char('\n'));
  toolErr(args.isSet(kPassphraseFile)
              ? QStringLiteral("备份完成，已加密保存到 %1；恢复时要用同一个备份密码。\n")
                    .arg(QDir::toNativeSeparators(folder))
              : QStringLiteral("备份完成，已复制到 %1。\n").arg(QDir::toNativeSeparators(folder)));
  return Exit::Done;
}
}  // namespace

ToolCommand backupCommand() {
  ToolCommand c{QStringLiteral("backup"),
                QStringLiteral("把 testdb.db、db2.db 与 data（或服务器上的数据库）备份到一个文件夹里的新文件夹"),
                {QStringLiteral("文件夹 [--passphrase-file 文件]")},
                QStringLiteral("与“数据备份”窗口相同：在文件夹中建立“MMPI备份-日期-时间”，完整写好后才出现，\n"
                               "中途失败或中断时什么也不留下。新文件夹的路径写到标准输出。\n"
                               "--passphrase-file 给出的文件第一行是备份密码（至少 8 个字符，文件只能本人可读写）：\n"
                               "备份加密保存，恢复时要用同一个密码。适合放在 cron 或 systemd 定时任务里每晚运行。"),
                {{kPassphraseFile, QStringLiteral("从文件的第一行读取备份密码，备份加密保存"), QStringLiteral("文件")}},
                &runBackup};
  c.right = Accounts::Right::BackupRestore;
  return c;
}
