// Query window on one numeric column ("=", "<", ">" or "between"), the common part of frmmmpi7 and frmmmpi11.
#pragma once

#include <QWidget>

class QComboBox;
class QFont;
class QLabel;
class QLineEdit;
class QPushButton;

class NumericQueryWindow : public QWidget {
  Q_OBJECT
 public:
  QLabel* Label1;
  QLabel* Label2;
  QComboBox* Combo1;
  QLineEdit* Text1;
  QLabel* Label3;
  QLineEdit* Text2;
  QPushButton* Command1;
  QPushButton* Command2;

 protected:
  NumericQueryWindow(const QString& caption, int widthTwips, int heightTwips, const QString& heading,
                     const QFont& headingFont, const QString& columnLabel, const QString& column);

 private:
  void operatorChosen();
  void accept();

  QString column_;
};
