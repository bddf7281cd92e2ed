// Group print window: preview and printout of a screening list or a group report.
#pragma once

#include "gui/kit/PreviewWindow.h"

#include <functional>

class PrintWriter;

class frmmmpiGroupPrint : public PreviewWindow {
  Q_OBJECT
 public:
  frmmmpiGroupPrint();

  // What the window shows: writes the whole document on the writer, for the printer or the preview.
  using Content = std::function<void(PrintWriter& writer, bool toPrinter)>;
  void setContent(const QString& title, Content content);

 private:
  Content content_;
};
