// Paper answer-sheet entry window: a clerk types a subject's paper sheet twice, blind, then settles
// every item where the two passes differ; the settled sheet is scored and its report opens.
#pragma once

#include "core/session/PaperEntry.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

class frmmmpiPaper : public QWidget {
  Q_OBJECT
 public:
  frmmmpiPaper();
  ~frmmmpiPaper() override;
  // Shows the stored sheet at its stage: the pass being typed with its cursor, or the differences.
  bool load(qint64 sheetId);

  qint64 sheetId() const { return sheet_; }
  PaperEntry::Stage stage() const { return stage_; }
  const PaperEntry::Pass& pass() const { return pass_; }
  const QList<PaperEntry::Difference>& differences() const { return differences_; }

  QLabel* Label1 = nullptr;         // which pass, or the settling
  QLabel* Label2 = nullptr;         // the subject
  QLabel* Label3 = nullptr;         // the cursor's item and the count typed
  QLabel* Label4 = nullptr;         // 录入员：
  QLineEdit* Text1 = nullptr;       // the clerk
  QTableWidget* fg1 = nullptr;      // the pass: rows of ten cells
  QTableWidget* fg2 = nullptr;      // the differences side by side
  QPushButton* Command1 = nullptr;  // 本遍完成 / 核对完成
  QPushButton* Command2 = nullptr;  // 退  出: the entry stays to be resumed

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool passKey(int key, const QString& text);
  bool settleKey(int key, const QString& text);
  void showPass();
  void showCell(int index);
  void showCursor();
  void showDifferences();
  void showSettleRow(int row);
  void closePass();
  void finishSettling();
  void scoreAndReport(const QByteArray& sheet);
  void saveSoon();
  void saveNow();
  QString clerk();

  QStackedWidget* pages_ = nullptr;
  qint64 sheet_ = 0;
  PaperEntry::Stage stage_ = PaperEntry::Stage::First;
  PaperEntry::Pass pass_;
  QList<PaperEntry::Difference> differences_;
  bool savePending_ = false, saveFailed_ = false;
};
