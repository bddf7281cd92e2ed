// Backup and restore window: hosts the backup/restore component and a close button.
#pragma once

#include <QWidget>

class DataBackup;
class QPushButton;

class frmmmpi18 : public QWidget {
  Q_OBJECT
 public:
  frmmmpi18();

  DataBackup* DataBackup1 = nullptr;
  QPushButton* Command1 = nullptr;  // 退   出
};
