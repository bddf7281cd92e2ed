// The frame every one-condition query window shares: heading, the column's label, 确 定 and 退 出.
#pragma once

#include "core/records/RecordQuery.h"

#include <QFont>
#include <QRect>
#include <QWidget>

class QLabel;
class QPushButton;

class QueryWindow : public QWidget {
  Q_OBJECT
 public:
  QLabel* Label1;
  QLabel* Label2;
  QPushButton* Command1;  // 确 定
  QPushButton* Command2;  // 退 出

 protected:
  // Places in twips.
  struct Design {
    QString caption;
    int width, height;
    QString heading;
    QFont headingFont;
    QRect headingPlace;
    QString columnLabel;
    QRect labelPlace;
    QRect okPlace, quitPlace;
  };
  explicit QueryWindow(const Design& design);
  // Called by the derived window once its condition controls stand, so that the buttons follow them
  // in the tab order and the first condition control has the focus.
  void addButtons();

  // The condition as the window's controls state it.
  virtual RecordQueryRecord condition() const = 0;

 private:
  void accept();
  void quit();

  QRect okPlace_, quitPlace_;
};
