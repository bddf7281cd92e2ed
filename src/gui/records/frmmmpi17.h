// Classified query: one search on name, sex, education, occupation or test date, shown in its own grid.
#pragma once

#include "core/records/RecordSql.h"

#include <QWidget>
#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class RecordListModel;

class frmmmpi17 : public QWidget {
  Q_OBJECT
 public:
  frmmmpi17();

  QGroupBox* Frame1;
  std::array<QRadioButton*, 5> Option{};  // Option1 .. Option5
  QLineEdit* Text1;
  QComboBox* Combo1;  // sex
  QComboBox* Combo2;  // education
  QComboBox* Combo3;  // occupation
  QComboBox* CboYear;
  QComboBox* cboMonth;
  QComboBox* cboDay;
  std::array<QPushButton*, 5> Command{};  // Command1 .. Command5
  QTableView* MSFlexGrid1;
  QPushButton* Command7;
  RecordListModel* model() const { return model_; }

 private:
  void chooseRow(int row);
  void searchText(const QString& column, const QString& value, const QString& emptyMessage);
  void searchDate();
  void showResult(const RecordSql::Selection& selection);

  RecordListModel* model_;
};
