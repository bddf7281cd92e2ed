// The backup and restore component: its own buttons and dialogs over BackupRestore.
#include "gui/datamgmt/DataBackup.h"

#include "core/accounts/Operator.h"
#include "core/audit/Audit.h"
#include "core/transfer/BackupRestore.h"
#include "core/transfer/SealedBackup.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Dialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

DataBackup::DataBackup(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(12, 10, 12, 10);
  grid->setVerticalSpacing(8);
  title = new QLabel(QStringLiteral("数据备份与恢复"), this);
  title->setObjectName(QStringLiteral("title"));
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 1.3);
  big.setBold(true);
  title->setFont(big);
  title->setAlignment(Qt::AlignCenter);
  description =
      new QLabel(QStringLiteral("备份：把记录数据库 testdb.db、评分数据库 db2.db 和分析文本 data 复制到您选择的文件夹中"
                                "（新建一个以日期时间命名的子文件夹）。\n"
                                "恢复：选择这样一个备份文件夹，检查无误后换回这些文件；"
                                "原来的文件改名保留在数据文件夹中。\n"
                                "用密码保护的备份只有一个加密文件，没有密码谁也打不开；密码不保存，请牢记。"),
                 this);
  description->setObjectName(QStringLiteral("description"));
  description->setWordWrap(true);
  backupButton = makeButton(this, "backupButton", QStringLiteral("备份数据…"));
  restoreButton = makeButton(this, "restoreButton", QStringLiteral("恢复数据…"));
  protect = new QCheckBox(QStringLiteral("用密码保护备份"), this);
  protect->setObjectName(QStringLiteral("protect"));
  // Where operators sign in, the records are protected on the way out too.
  protect->setChecked(Accounts::inUse());
  status = new QLabel(this);
  status->setObjectName(QStringLiteral("status"));
  status->setWordWrap(true);
  status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  grid->addWidget(title, 0, 0, 1, 2);
  grid->addWidget(description, 1, 0, 1, 2);
  grid->addWidget(protect, 2, 0, 1, 2);
  grid->addWidget(backupButton, 3, 0);
  grid->addWidget(restoreButton, 3, 1);
  grid->addWidget(status, 4, 0, 1, 2);
  grid->setRowStretch(4, 1);
  connect(backupButton, &QPushButton::clicked, this, &DataBackup::backup);
  connect(restoreButton, &QPushButton::clicked, this, &DataBackup::restore);
}

void DataBackup::backup() {
  const QString parent = Dialogs::existingDirectory(this, QStringLiteral("选择保存备份的文件夹"), lastFolder_);
  if (parent.isEmpty()) return;
  lastFolder_ = parent;
  QString passphrase;
  if (protect->isChecked()) {
    const QString title = QStringLiteral("数据备份");
    const auto first =
        Dialogs::secret(this, QStringLiteral("请输入备份密码（至少 %1 个字符）：").arg(SealedBackup::kShortest), title);
    if (!first) return;
    if (first->size() < SealedBackup::kShortest) {
      Dialogs::message(this, SealedBackup::tooShort() + QStringLiteral("没有备份。"), title, Dialogs::Icon::Warning);
      return;
    }
    const auto second = Dialogs::secret(this, QStringLiteral("请再输入一次备份密码："), title);
    if (!second) return;
    if (*first != *second) {
      Dialogs::message(this, QStringLiteral("两次输入的备份密码不一致，没有备份。"), title, Dialogs::Icon::Warning);
      return;
    }
    passphrase = *first;
  }
  QString folder, error;
  // A backup copies every record out of the program: not made without its row on the trail.
  if (!Audit::record(Audit::Action::Backup, {}, QStringLiteral("备份到文件夹 %1").arg(QDir::toNativeSeparators(parent)),
                     &error)) {
    status->setText(QStringLiteral("没有备份。"));
    Dialogs::message(this, Audit::refusal(QStringLiteral("没有备份"), error), QStringLiteral("数据备份"),
                     Dialogs::Icon::Warning);
    return;
  }
  if (!BackupRestore::backup(parent, &folder, &error, QDateTime::currentDateTime(), passphrase)) {
    Audit::record(Audit::Action::Backup, {}, QStringLiteral("备份未完成：%1").arg(error));
    status->setText(QStringLiteral("备份失败。"));
    Dialogs::message(this, QStringLiteral("备份失败：%1").arg(error), QStringLiteral("数据备份"),
                     Dialogs::Icon::Warning);
    return;
  }
  const QString text =
      passphrase.isEmpty()
          ? QStringLiteral("备份完成：testdb.db、db2.db 和 data 已复制到\n%1").arg(QDir::toNativeSeparators(folder))
          : QStringLiteral(
                "备份完成：testdb.db、db2.db 和 data 已加密保存到\n%1\n恢复时要输入备份密码，没有它无法恢复。")
                .arg(QDir::toNativeSeparators(folder));
  status->setText(text);
  Dialogs::message(this, text, QStringLiteral("数据备份"), Dialogs::Icon::Information);
}

void DataBackup::restore() {
  const QString folder = Dialogs::existingDirectory(this, QStringLiteral("选择要恢复的备份文件夹"), lastFolder_);
  if (folder.isEmpty()) return;
  QString passphrase;
  if (BackupRestore::isProtected(folder)) {
    const auto given =
        Dialogs::secret(this, QStringLiteral("这个备份有密码保护，请输入备份密码："), QStringLiteral("数据恢复"));
    if (!given) return;
    passphrase = *given;
  }
  QString error;
  if (!BackupRestore::check(folder, &error, passphrase)) {
    Audit::record(Audit::Action::Restore, {}, BackupRestore::refusedText(folder, error));
    status->setText(QStringLiteral("没有恢复：备份有误。"));
    Dialogs::message(this, QStringLiteral("不能恢复：%1\n现有的数据没有改动。").arg(error), QStringLiteral("数据恢复"),
                     Dialogs::Icon::Warning);
    return;
  }
  if (!Dialogs::confirm(this,
                        QStringLiteral("用文件夹 %1 中的备份替换现在的 testdb.db、db2.db 和 data 吗？\n"
                                       "现在的文件会改名保留在数据文件夹中。")
                            .arg(QDir::toNativeSeparators(folder)),
                        QStringLiteral("数据恢复")))
    return;
  QStringList kept;
  bool started = false;
  QString note;
  bool accountsKept = false;
  if (!BackupRestore::restore(folder, &kept, &error, QDateTime::currentDateTime(), &started, &note, passphrase,
                              &accountsKept)) {
    if (started) {
      status->setText(QStringLiteral("恢复没有完成。"));
      Dialogs::message(this, QStringLiteral("恢复没有完成：%1\n请关闭程序后重新启动。").arg(error),
                       QStringLiteral("数据恢复"), Dialogs::Icon::Warning);
      return;
    }
    Audit::record(Audit::Action::Restore, {}, BackupRestore::refusedText(folder, error));
    status->setText(QStringLiteral("没有恢复。"));
    Dialogs::message(this, QStringLiteral("不能恢复：%1\n现有的数据没有改动。").arg(error), QStringLiteral("数据恢复"),
                     Dialogs::Icon::Warning);
    return;
  }
  QStringList keptNames;
  for (const QString& k : kept) keptNames << QDir::toNativeSeparators(k);
  QString text = QStringLiteral("恢复完成：testdb.db、db2.db 和 data 已从\n%1\n恢复。原来的文件保留为：\n%2")
                     .arg(QDir::toNativeSeparators(folder), keptNames.join(QLatin1Char('\n')));
  if (accountsKept) text += QLatin1Char('\n') + BackupRestore::accountsKeptText();
  // The restored store carries the trail on; its row goes there (a damaged store before may have had
  // no room for one, and a restore is the way out of it).
  QString why;
  if (!Audit::record(Audit::Action::Restore, {},
                     QStringLiteral("从备份文件夹 %1 恢复").arg(QDir::toNativeSeparators(folder)) +
                         (accountsKept ? QStringLiteral("；") + BackupRestore::accountsKeptText() : QString()) + note,
                     &why))
    text += QStringLiteral("\n未能写入审计记录：%1").arg(why);
  status->setText(text);
  Dialogs::message(this, text, QStringLiteral("数据恢复"), Dialogs::Icon::Information);
}
