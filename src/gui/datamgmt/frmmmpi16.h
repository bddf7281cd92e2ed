// Table window: pick a table of the chosen file whose structure fits the records, or create one.
#pragma once

#include <QSqlDatabase>
#include <QWidget>

class QGroupBox;
class QListWidget;
class QPushButton;

class frmmmpi16 : public QWidget {
  Q_OBJECT
 public:
  frmmmpi16();
  ~frmmmpi16() override;

  QGroupBox* Frame1 = nullptr;      // 数据表名
  QListWidget* List1 = nullptr;     // the tables of the file
  QPushButton* Command1 = nullptr;  // 打 开
  QPushButton* Command3 = nullptr;  // 创建新表
  QPushButton* Command2 = nullptr;  // 关 闭

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void openTable();
  void createTable();
  void release();

  QString path_;
  QSqlDatabase records_;
  QSqlDatabase other_;
  bool handedOver_ = false;
};
