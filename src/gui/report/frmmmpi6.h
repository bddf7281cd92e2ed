// Report window: scores, profile chart and analysis of one test, with saving and printing.
#pragma once

#include "core/report/ReportView.h"
#include "core/session/CurrentTest.h"
#include "core/store/Cursor.h"
#include "gui/kit/Layout.h"
#include "gui/report/Commands.h"

#include <QWidget>
#include <array>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTableWidget;

class frmmmpi6 : public QWidget {
  Q_OBJECT
 public:
  frmmmpi6();

  // The opening steps: rebuilds everything from CurrentTest (also when the window is already open).
  void load(ReportOf source = ReportOf::NewResult);
  // What the report shown is made from (a window just built takes a new result).
  void setSource(ReportOf source) { saved_ = source == ReportOf::StoredRecord; }
  // A new result is on screen and has not been saved.
  bool unsaved() const { return !saved_; }

  std::array<QWidget*, 2> Picture1{};  // 0: the frame that clips the page, 1: the report page
  QScrollBar* VScroll1 = nullptr;
  std::array<QLabel*, 10> Label1{};
  std::array<QLabel*, 2> Label2{};
  QLabel* Label3 = nullptr;
  QLabel* LabelDemo = nullptr;  // says that the demonstration data set is in use
  std::array<QLineEdit*, 6> Text1{};
  std::array<QLineEdit*, 3> Text2{};
  QTableWidget* fg1 = nullptr;
  QLabel* Pic1 = nullptr;
  QPlainTextEdit* RichTextBox1 = nullptr;
  // Under the analysis: the K-corrected T-scores, the F−K index and the omitted items.
  QPlainTextEdit* RichTextBox2 = nullptr;
  QPushButton* Command1 = nullptr;  // 保存
  QPushButton* Command2 = nullptr;  // 打印
  QPushButton* Command3 = nullptr;  // 退出

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fillGrid();
  void scrollPage(int value);
  void showOnPage(QWidget* control);
  void save();
  void print();
  void exit();

  QWidget* body_ = nullptr;  // holds every control; the proportional layout is taken against it
  LayoutList layout_;
  Cursor user_;
  // The test this window shows, as it was when the report opened: saving and printing use it, not
  // CurrentTest, which the next test may fill while this report stays open.
  CurrentTestRecord test_;
  ReportViewRecord view_;
  bool saved_ = false;
  bool printing_ = false;  // closing after the preview opened
  qint64 paperSheet_ = 0;  // the paper sheet the report's answers were entered from, kept with the record
};
