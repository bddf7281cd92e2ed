// Transfer window: the source and target tables side by side, copying rows across and deleting targets.
#pragma once

#include "core/transfer/Transfer.h"
#include "gui/kit/Layout.h"

#include <QList>
#include <QWidget>

class NavigationBar;
class QLabel;
class QPushButton;
class QTableView;
class TableModel;

class frmmmpi15 : public QWidget {
  Q_OBJECT
 public:
  frmmmpi15();
  ~frmmmpi15() override;

  QLabel* Label1[2] = {};  // 源数据库, 目标数据库
  NavigationBar* Data1 = nullptr;
  NavigationBar* Data2 = nullptr;
  QLabel* Label2 = nullptr;         // source path|table
  QLabel* Label3 = nullptr;         // target path|table
  QPushButton* Command1 = nullptr;  // >
  QPushButton* Command2 = nullptr;  // >>
  QPushButton* Command3 = nullptr;  // <
  QPushButton* Command4 = nullptr;  // <<
  QPushButton* Command5 = nullptr;  // 返 回
  QTableView* DBGrid1 = nullptr;    // the source table, read-only
  QTableView* DBGrid2 = nullptr;    // the target table, editable

  // The selected rows of each grid, in the order in which they were selected.
  QList<int> selectedSourceRows() const { return order1_; }
  QList<int> selectedTargetRows() const { return order2_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Rows go from the archive out to the other file (export), not into it (import).
  bool exporting() const;
  void copySelected();
  void copyAll();
  void deleteSelected();
  void deleteAll();
  void deleteRows(const QList<qint64>& rowids);
  // The rows of the stored records, with their dependents and trail row in one transaction.
  void deleteRecords(const QList<qint64>& rowids);
  void trackSelection(QTableView* view, QList<int>* order);
  void release();
  // After the grids have their models: setting a model adds objects that shift the controls' places.
  void captureLayout();

  Transfer::Side source_, target_;
  QString otherPath_;
  TableModel* model1_ = nullptr;
  TableModel* model2_ = nullptr;
  QList<int> order1_, order2_;
  bool recordsTarget_ = false;  // the target is the stored records themselves
  LayoutList layout_;
};
