// Group print window: preview and printout of a screening list or a group report.
#pragma once

#include <QWidget>
#include <functional>

class CurtPrinter;
class PrintWriter;

class frmmmpiGroupPrint : public QWidget {
  Q_OBJECT
 public:
  frmmmpiGroupPrint();

  // What the window shows: writes the whole document on the writer, for the printer or the preview.
  using Content = std::function<void(PrintWriter& writer, bool toPrinter)>;
  void setContent(const QString& title, Content content);

  CurtPrinter* CurtPrinter1 = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  Content content_;
};
