// Item window: presents the 399 items one at a time and records each answer as it is given.
#pragma once

#include "core/store/Cursor.h"
#include "gui/kit/Layout.h"

#include <QFont>
#include <QList>
#include <QWidget>
#include <utility>

class QGroupBox;
class QLabel;
class QPushButton;
class LockHold;

class frmmmpi1 : public QWidget {
  Q_OBJECT
 public:
  frmmmpi1();
  ~frmmmpi1() override;
  // The next window built keeps the answer sheet and starts at its first unanswered item.
  static void resumeNextOpening();
  // The personal data of the test in progress were entered anew: the kept session names the new subject.
  void subjectChanged();

  QLabel* Label1[3] = {};       // 0 item text, 1 answer, 2 item number
  QLabel* Label2 = nullptr;     // title
  QLabel* LabelDemo = nullptr;  // says that the demonstration data set is in use
  QGroupBox* Frame1 = nullptr;
  QPushButton* Command1 = nullptr;  // 是
  QPushButton* Command2 = nullptr;  // 否
  QPushButton* Command3 = nullptr;  // 上一题
  QPushButton* Command4 = nullptr;  // 下一题
  QPushButton* Command5 = nullptr;  // 完  成
  QPushButton* Command6 = nullptr;  // 退  出
  QPushButton* Command7 = nullptr;  // 朗  读: reads the item aloud (also the key 3)
  // Subject mode, once the test is scored: the message to the subject in place of the items, and the
  // operator's button that opens the report after their password.
  QLabel* LabelDone = nullptr;
  QPushButton* Command8 = nullptr;  // 查看报告

  // The seat is locked while the test runs: the window fills the screen above every other, which
  // cannot be reached, and leaving before 完  成 asks an operator's password.
  bool locked() const { return locked_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void RecordAnswer(const QString& answer);
  void previousItem();
  void nextItem();
  void finish();
  void quit();
  // True when the subject may leave the locked test: not locked, or an operator gave their password.
  bool mayLeave();
  // Subject mode: the test is scored; the subject is told to call the staff.
  void showDone();
  void leaveForReport();  // opens the report and ends the test; stays when the report does not open
  void openReportForOperator();
  // Whether input meant for another window or action must be dropped while the seat is locked.
  bool outsideLock(QObject* watched, QEvent* event) const;
  bool reachable(QWidget* window) const;
  void setReleased(bool released);  // the other screens are covered while the lock holds
  void showItem();
  void fitItemText();
  void readAloud();
  // The size set for large print, and the fonts scaled with the page; the design size by default.
  void applyPrint();
  double fontScale() const;
  // Where the controls sit: the whole client area, or in the locked window (which covers the
  // screen) a page of the size large print sets, in the middle.
  QRect pageRect() const;

  QWidget* page_ = nullptr;
  Cursor items_;
  LayoutList layout_;
  bool captured_ = false;
  bool inProgress_ = false;  // the sheet is in use and the test neither finished nor failed to start
  bool scaleFonts_ = false;
  double pageFactor_ = 0;  // the locked page's size to the design size; 0: the page fills the window
  bool locked_ = false;
  bool released_ = false;  // an operator let the subject leave, or the report is opening
  LockHold* cover_ = nullptr;
  bool done_ = false;  // scored in subject mode, waiting for the operator
  QList<std::pair<QWidget*, QFont>> designFonts_;
};
