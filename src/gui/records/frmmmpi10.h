// Query by sex: records whose 性别 equals the chosen or typed text.
#pragma once

#include "gui/records/QueryWindow.h"

class QComboBox;

class frmmmpi10 : public QueryWindow {
  Q_OBJECT
 public:
  frmmmpi10();

  QComboBox* Combo1;

 protected:
  RecordQueryRecord condition() const override;
};
