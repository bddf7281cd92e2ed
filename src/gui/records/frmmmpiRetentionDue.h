// The records past the retention policy, listed to the administrator at the start of the program and
// processed (deleted or pseudonymised) only when they confirm.
#pragma once

#include "core/rights/Retention.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

class frmmmpiRetentionDue : public QDialog {
  Q_OBJECT

 public:
  frmmmpiRetentionDue();
  // Shows the first of the records past the policy, and how many there are.
  void load(const Retention::Policy& policy, const QList<Retention::Due>& shown, qint64 total);

  QLabel* Label1;
  QTableWidget* Grid1;    // number, test date, name, sex
  QPushButton* Command1;  // 删除这些记录… or 匿名保存这些记录…
  QPushButton* Command2;  // 以后再说

 private:
  void process();

  Retention::Policy policy_;
  qint64 total_ = 0;
};

// At the start, after the sign-in: when the operator may delete records and some are past the
// policy, lists them and asks before processing them; declined, they are listed again next start.
// `then` runs once the window has closed, or at once when nothing is listed.
void OfferRetention(QWidget* parent, const std::function<void()>& then = {});
