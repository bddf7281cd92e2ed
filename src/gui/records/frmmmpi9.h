// Query by name: records whose 姓名 equals the typed text.
#pragma once

#include "gui/records/QueryWindow.h"

class QLineEdit;

class frmmmpi9 : public QueryWindow {
  Q_OBJECT
 public:
  frmmmpi9();

  QLineEdit* Text1;

 protected:
  RecordQueryRecord condition() const override;
};
