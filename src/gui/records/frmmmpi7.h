// Query by serial number: one condition on ID.
#pragma once

#include "gui/records/NumericQueryWindow.h"

class frmmmpi7 : public NumericQueryWindow {
  Q_OBJECT
 public:
  frmmmpi7();
};
