// Group analysis window: a group of stored records, its screening list, its group report and the
// local norms computed from it.
#pragma once

#include "core/groups/Group.h"
#include "core/groups/LocalNorms.h"
#include "core/groups/Screening.h"

#include <QWidget>
#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

class frmmmpiGroup : public QWidget {
  Q_OBJECT
 public:
  frmmmpiGroup();

  // Takes the records of a query as the group (from the record list).
  void useQuery(const QString& sql, const QVariantList& binds, const QString& description);
  // Takes the records of the dates, source and sex in the form as the group.
  bool select();

  // Opens the report of the screening list's current row.
  void openCurrentReport();

  QDateEdit* fromDate;
  QDateEdit* toDate;
  QLineEdit* sourceText;
  QComboBox* sexCombo;
  QPushButton* selectButton;
  QLabel* groupLabel;
  QTabWidget* tabs;
  // 预警名单
  QSpinBox* thresholdBox;
  QTableWidget* screenGrid;
  QPushButton* screenPrint;
  QPushButton* screenCsv;
  // 团体报告
  QPlainTextEdit* summaryText;
  QPushButton* reportPrint;
  // 本地常模
  QLineEdit* normName;
  QPushButton* normCompute;
  QTableWidget* normGrid;
  QPushButton* normSave;
  QTableWidget* setGrid;
  QPushButton* setUse;
  QPushButton* setNone;
  QPushButton* setDelete;
  QPushButton* closeButton;

  const std::vector<Groups::Member>& members() const { return members_; }

 private:
  bool load(const QString& sql, const QVariantList& binds, const QString& description);
  void refreshScreening();
  void refreshSummary();
  void computeNorms();
  void saveNorms();
  void refreshSets();
  QString currentSetName() const;

  QString description_;
  std::vector<Groups::Member> members_;
  std::vector<Groups::ScreenEntry> screened_;
  std::optional<LocalNorms::Set> computed_;
};
