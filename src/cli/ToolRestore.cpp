// mmpi-tool restore FOLDER: put a backup's files back into the data folder, as the backup window does.
#include "cli/ToolCommands.h"
#include "core/audit/Audit.h"
#include "core/transfer/BackupRestore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <optional>

namespace {
const QString kPassphraseFile = QStringLiteral("passphrase-file");

// From the file's first line, or typed at the terminal without echo; nothing (with *error) otherwise.
std::optional<QString> readPassphrase(const ToolArgs& args, QString* error) {
  std::optional<QString> passphrase = args.isSet(kPassphraseFile)
                                          ? passwordFromFile(args.value(kPassphraseFile), error)
                                          : typedSecretly(QStringLiteral("这个备份有密码保护，请输入备份密码："));
  if (!passphrase && error->isEmpty())
    *error = QStringLiteral("没有终端可以输入备份密码，请用 --passphrase-file 文件 给出密码。");
  return passphrase;
}

int runRestore(const ToolArgs& args) {
  if (args.positional.size() != 1)
    return toolUsageError(restoreCommand(), args.positional.isEmpty() ? QStringLiteral("缺少备份文件夹。")
                                                                      : QStringLiteral("只能给一个备份文件夹。"));
  QStringList kept;
  QString error, note, passphrase;
  if (BackupRestore::isProtected(args.positional.first())) {
    const auto given = readPassphrase(args, &error);
    if (!given) {
      toolErr(QStringLiteral("不能恢复：%1\n现有的数据没有改动。\n").arg(error));
      return Exit::Refused;
    }
    passphrase = *given;
  }
  bool started = false, accountsKept = false;
  const QString folder = QDir::toNativeSeparators(QFileInfo(args.positional.first()).absoluteFilePath());
  // A restore is the way out of a damaged data folder: it goes on when the old trail cannot take its
  // row, and the restored store, which carries the trail on, gets the row afterwards.
  if (!BackupRestore::restore(args.positional.first(), &kept, &error, QDateTime::currentDateTime(), &started, &note,
                              passphrase, &accountsKept)) {
    toolErr(started ? QStringLiteral("恢复没有完成：%1\n").arg(error)
                    : QStringLiteral("不能恢复：%1\n现有的数据没有改动。\n").arg(error));
    // A restore refused (a wrong passphrase, a damaged backup) is a try at the data all the same.
    if (!started) Audit::record(Audit::Action::Restore, {}, BackupRestore::refusedText(folder, error));
    return Exit::Refused;
  }
  QString why;
  if (!Audit::record(Audit::Action::Restore, {},
                     QStringLiteral("mmpi-tool restore：从备份文件夹 %1 恢复").arg(folder) +
                         (accountsKept ? QStringLiteral("；") + BackupRestore::accountsKeptText() : QString()) + note,
                     &why))
    toolErr(QStringLiteral("恢复已完成，但未能写入审计记录：%1\n").arg(why));
  QStringList names;
  for (const QString& k : kept) names << QDir::toNativeSeparators(k);
  toolErr(QStringLiteral("恢复完成。原来的文件保留为：\n%1\n").arg(names.join(QLatin1Char('\n'))));
  if (accountsKept) toolErr(BackupRestore::accountsKeptText() + QLatin1Char('\n'));
  return Exit::Done;
}
}  // namespace

ToolCommand restoreCommand() {
  ToolCommand c{
      QStringLiteral("restore"),
      QStringLiteral("从备份文件夹恢复 testdb.db、db2.db 与 data，原来的文件改名保留"),
      {QStringLiteral("备份文件夹 [--passphrase-file 文件]")},
      QStringLiteral("数据文件夹缺少文件、文件损坏或两个数据库不属于同一套数据时，其他命令都不能用，\n"
                     "这个命令仍可从备份恢复。\n"
                     "有密码保护的备份：密码从 --passphrase-file 给出的文件的第一行读取（文件只能本人可读写），\n"
                     "没有这个选项时在终端上询问（输入不显示）。密码不对或备份被改动过一个字节，\n"
                     "都不恢复任何文件。"),
      {{kPassphraseFile, QStringLiteral("从文件的第一行读取备份密码"), QStringLiteral("文件")}},
      &runRestore};
  c.recoveryOnly = true;
  c.right = Accounts::Right::BackupRestore;
  return c;
}
