// Template scoring: the 14 raw scores of a test scored on paper, turned into a report.
#pragma once

#include "gui/kit/Layout.h"
#include "core/base/FactorOrder.h"

#include <QWidget>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

class frmmmpi20 : public QWidget {
  Q_OBJECT
 public:
  frmmmpi20();

  QLabel* Label1;  // heading
  std::array<QLabel*, FactorOrder::kFactors> Label2{};
  std::array<QLineEdit*, FactorOrder::kFactors> Text1{};  // index k: the raw score of factor position k + 1
  QPushButton* Command1;               // 完成
  QPushButton* Command2;               // 取消

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void finish();

  LayoutList layout_;
};
