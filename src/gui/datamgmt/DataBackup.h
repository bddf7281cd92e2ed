// The backup and restore component: its own buttons and dialogs over BackupRestore.
#pragma once

#include <QFrame>

class QCheckBox;
class QLabel;
class QPushButton;

class DataBackup : public QFrame {
  Q_OBJECT
 public:
  explicit DataBackup(QWidget* parent = nullptr);

  QLabel* title = nullptr;
  QLabel* description = nullptr;
  QPushButton* backupButton = nullptr;   // 备份数据…
  QPushButton* restoreButton = nullptr;  // 恢复数据…
  QCheckBox* protect = nullptr;          // 用密码保护备份: asked twice, never kept
  QLabel* status = nullptr;              // what the last backup or restore did

  void backup();
  void restore();

 private:
  QString lastFolder_;
};
