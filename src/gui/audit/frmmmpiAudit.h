// The audit window: who did what to which records, filtered by date, operator and action, printed or
// exported as CSV.
#pragma once

#include "core/audit/Audit.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

class frmmmpiAudit : public QWidget {
  Q_OBJECT
 public:
  frmmmpiAudit();

  QCheckBox* SinceOn;
  QDateEdit* Since;
  QCheckBox* UntilOn;
  QDateEdit* Until;
  QComboBox* Operator;    // "（全部）", then every name on the trail
  QComboBox* Action;      // "（全部）", then every action
  QPushButton* Command1;  // 查 询
  QPushButton* Command2;  // 打 印
  QPushButton* Command3;  // 导出CSV
  QPushButton* Command4;  // 返 回
  QTableWidget* fg1;
  QLabel* Label1;  // how many rows, and how well the store keeps them
  QLabel* Label2;  // the trail's protection on this store

  // The filter the controls say, the rows shown.
  Audit::Filter filter() const;
  const QList<Audit::Entry>& rows() const { return rows_; }

  void query();
  void print();
  void exportCsv();

 private:
  QList<Audit::Entry> rows_;
};

// Opens the audit window; refused, with the reason, to an operator whose role may not see the trail.
void openAuditTrail(QWidget* parent);
