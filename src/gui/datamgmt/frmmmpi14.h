// Data-management window: choose the other database file of an export or import, new or existing.
#pragma once

#include <QWidget>

class QPushButton;

class frmmmpi14 : public QWidget {
  Q_OBJECT
 public:
  frmmmpi14();

  QPushButton* Command1 = nullptr;  // 新 建
  QPushButton* Command2 = nullptr;  // 打 开
  QPushButton* Command3 = nullptr;  // 服务器上的表…: a table of a PostgreSQL server in place of a file

 private:
  void createFile();
  void openFile();
  void openServer();
  // Shows why the program's own file cannot be the other side; true when it was one.
  bool refusedAsOwn(const QString& name);
};
