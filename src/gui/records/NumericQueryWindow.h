// Query window on one numeric column ("=", "<", ">" or "between"), the common part of frmmmpi7 and frmmmpi11.
#pragma once

#include "gui/records/QueryWindow.h"

class QComboBox;
class QLineEdit;

class NumericQueryWindow : public QueryWindow {
  Q_OBJECT
 public:
  QComboBox* Combo1;
  QLineEdit* Text1;
  QLabel* Label3;
  QLineEdit* Text2;

 protected:
  NumericQueryWindow(const QString& caption, int widthTwips, int heightTwips, const QString& heading,
                     const QFont& headingFont, const QString& columnLabel, const QString& column);
  RecordQueryRecord condition() const override;

 private:
  void operatorChosen();

  QString column_;
};
