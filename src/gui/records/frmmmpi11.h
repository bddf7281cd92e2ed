// Query by age: one condition on 年龄.
#pragma once

#include "gui/records/NumericQueryWindow.h"

class frmmmpi11 : public NumericQueryWindow {
  Q_OBJECT
 public:
  frmmmpi11();
};
