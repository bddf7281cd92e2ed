// Retest comparison window: the chosen tests of one subject in one chart and one table.
#pragma once

#include "core/report/Comparison.h"
#include "gui/kit/Layout.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

class frmmmpiCompare : public QWidget {
  Q_OBJECT
 public:
  frmmmpiCompare();

  // Lists the tests of the subject of record `id` and ticks up to five of them: this one and the most
  // recent others. False (after a message over `messageParent`) when the subject has fewer than two
  // tests or the records cannot be read.
  bool load(qint64 id, QWidget* messageParent);
  const Comparison::Data& data() const { return data_; }

  QLabel* Label1 = nullptr;         // the subject, and what to tick
  QListWidget* List1 = nullptr;     // the subject's tests, ticked ones compared
  QLabel* Pic1 = nullptr;           // the chart
  QTableWidget* fg1 = nullptr;      // the T-scores and the change
  QLabel* Label2 = nullptr;         // the note under the table
  QPushButton* Command1 = nullptr;  // 打印
  QPushButton* Command2 = nullptr;  // 存为PDF
  QPushButton* Command3 = nullptr;  // 退出

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void savePdf();

  Comparison::Data data_;
  QList<qint64> shown_;  // the records whose scores this window has shown, each on the audit trail once
  LayoutList layout_;
};
