// Help window: the program's help pages in a browser of their own.
#pragma once

#include <QWidget>

class QPushButton;
class QTextBrowser;
class QUrl;

class frmmmpiHelp : public QWidget {
  Q_OBJECT

 public:
  explicit frmmmpiHelp(QWidget* parent = nullptr);
  // The index page of the help (the data folder's, or the shipped copy).
  void showStartPage();

  QPushButton *Command1, *Command2, *Command3, *Command4;  // 目录, 后退, 前进, 关闭
  QTextBrowser* Browser;

 private:
  void follow(const QUrl& url);
};
