// Record list: the stored records of the current RecordQuery, and the report of the selected one.
#pragma once

#include "gui/kit/Layout.h"

#include <QWidget>

class QAction;
class QPushButton;
class QTableView;
class RecordListModel;

class frmmmpi8 : public QWidget {
  Q_OBJECT
 public:
  frmmmpi8();

  // Reports the current record: reads it into CurrentTest, recomputes the T-scores, opens the report
  // window and closes the list.
  void ShowStoredRecord();

  QPushButton* Command2;  // 报表打印
  QPushButton* Command1;  // 返 回
  QPushButton* Command3;  // 导出记录: the listed records with raw and T-scores as CSV, XLSX or SPSS .sav
  QPushButton* Command4;  // 团体分析…: the listed records as a group
  QPushButton* Command5;  // 答卷录入: a paper answer sheet typed in twice
  // 重测比较…: the selected record's subject, two to five of their tests (the grid's context menu, Ctrl+R)
  QAction* ActionCompare;
  // 受试者资料副本…: every record of the selected record's subject as a PDF and a JSON file
  QAction* ActionSubjectCopy;
  // 删除受试者…: the selected record's subject erased at their request (管理员)
  QAction* ActionSubjectErase;
  // 更正资料…: the selected record's particulars corrected, with the reason (咨询师, 管理员)
  QAction* ActionCorrect;
  QTableView* DBGrid1;
  RecordListModel* model() const { return model_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void exportRecords();
  void compareTests();
  void openSubject(int purpose);
  void correctRecord();
  // Enables what needs a listed record and stands on `row` (the last when fewer are listed).
  void showRows(int row);
  // Reads the rows again after records were corrected or erased, standing where the grid stood.
  void reload();
  // The ID of the record the grid stands on (the first when none is current).
  qint64 currentId() const;

  RecordListModel* model_;
  LayoutList layout_;
};
