// The subject's records window: every stored record of the selected record's name and sex, those of
// the same person ticked (namesakes elsewhere are not), for a copy of the person's data or their
// erasure at their request.
#pragma once

#include "core/rights/SubjectCopy.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

class frmmmpiSubject : public QDialog {
  Q_OBJECT

 public:
  enum class Purpose { Copy, Erase };
  frmmmpiSubject();

  // Lists the records of record `id`'s subject; false (after saying why) when there is nothing to list.
  bool load(qint64 id, Purpose purpose, QWidget* parent);
  // The records ticked.
  QList<qint64> chosen() const;

  QLabel* Label1;
  QListWidget* List1;
  QPushButton* Command1;  // 制作副本… or 删除受试者…
  QPushButton* Command2;  // 返 回

 signals:
  void erased();  // records are gone, erased here or elsewhere (the list showing them reads them again)

 private:
  void makeCopy();
  void erase();

  Purpose purpose_ = Purpose::Copy;
  QList<SubjectCopy::Candidate> candidates_;
};
