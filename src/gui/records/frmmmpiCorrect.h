// The correction window: a stored record's nine particulars, changed with the reason for it.
#pragma once

#include "core/base/PersonalFields.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class frmmmpiCorrect : public QDialog {
  Q_OBJECT

 public:
  frmmmpiCorrect();
  // Shows record `id`'s particulars; false (after saying why) when it cannot be read.
  bool load(qint64 id, QWidget* parent);

  QLineEdit* Text1[9];     // the particulars in entry order
  QLineEdit* Text2;        // the reason
  QLabel* HistoryCaption;  // "此前的更正：" or that there were none
  QTreeWidget* History;    // the record's earlier corrections: when, who, why; below each, what changed
  QPushButton* Command1;   // 更  正
  QPushButton* Command2;   // 返  回

 signals:
  void corrected(qint64 id);

 private:
  void correct();
  qint64 id_ = 0;
  PersonalTexts shown_;  // as loaded: a change made elsewhere since is not undone unseen
};
