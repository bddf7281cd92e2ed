// Print preview component: a toolbar (print, save as PDF, zoom, pages, refresh, close) over a preview of
// the document that its drawing operations (PrintWriter) build. Preview, printer and PDF paint the same
// recorded pages.
#pragma once

#include "core/print/PrintWriter.h"

#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QPrinter;
class QScrollArea;
class QToolBar;

class CurtPrinter : public QWidget, public PrintWriter {
  Q_OBJECT

 public:
  explicit CurtPrinter(QWidget* parent = nullptr);

  // Preview zoom in percent; 0 fits the whole page into the preview area.
  int DisplayValue() const { return displayValue_; }
  void setDisplayValue(int percent);
  // Toolbar buttons: 0 icons only, 1 text only, 2 text beside the icons, 3 text under the icons.
  void setToolbarStyle(int style);
  void setToolbarColor(const QColor& color);
  // Styles of the margin texts: StyleA for the three bottom texts (ThreePageTexts), StyleB for the two
  // top texts (TwoPageTexts).
  PageTextStyle& StyleA() { return bottomTextStyle(); }
  PageTextStyle& StyleB() { return topTextStyle(); }
  // Suggested file name (without ".pdf") when saving as PDF.
  void setDocumentName(const QString& name) { documentName_ = name; }

  int currentPage() const { return shownPage_; }  // 0-based page in the preview
  void showPage(int index);
  double zoom() const;  // effective preview scale, 1.0 = 100 %
  QToolBar* toolbar() const { return toolbar_; }
  QWidget* previewArea() const;

  // For the host's close event: while Busy, stops the document in progress, tells the user
  // "打印控件忙，稍后重试。" and returns true (the host refuses to close); otherwise false.
  bool refuseCloseWhileBusy();

  // Where print jobs go. Production asks the installed printers and shows the print dialog; a test
  // installs its own answers (setup prepares the printer, false cancels).
  struct Destination {
    std::function<bool()> hasPrinter;
    std::function<bool(QPrinter& printer, QWidget* parent)> setup;
  };
  static void installDestination(const Destination* destination);

  // Asked just before the document goes to the printer or into a PDF file (path): false, with the
  // reason in *refusal, stops it and the reason is shown. The report windows put their audit row here.
  enum class Output { Printer, Pdf };
  using OutputGuard = std::function<bool(Output output, const QString& path, QString* refusal)>;
  void setOutputGuard(OutputGuard guard) { guard_ = std::move(guard); }

 signals:
  void RenderPreview();  // the preview wants the document written again (toolbar "刷新")
  void ClosePreview();   // toolbar "关闭"
  void PrintNow();       // toolbar "打印": the host writes the document with StartDoc(1)
  // Asked at every EndDoc: texts for the top margin (left, right) and the bottom margin (left,
  // centre, right) of every page; left empty, nothing is printed there.
  void TwoPageTexts(QString& left, QString& right);
  void ThreePageTexts(QString& left, QString& centre, QString& right);

 protected:
  void finished(bool toPrinter, PrintDocument& document) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sendToPrinter(const PrintDocument& document);
  // printing: the save stands in for a print job, which StopDoc may have given up meanwhile.
  void saveAs(const PrintDocument& document, bool printing);
  void zoomBy(double factor);
  void updatePreview();
  // Scrolls the preview so that the output on the shown page is in view.
  void scrollToOutput();

  QToolBar* toolbar_;
  QScrollArea* scroll_;
  QWidget* sheet_;
  QLabel* pageLabel_;
  QAction *print_, *pdf_, *zoomIn_, *zoomOut_, *previous_, *next_, *refresh_, *close_;
  int shownPage_ = 0;
  int displayValue_ = 0;
  // The first document is shown scrolled to its output once the preview area has its size.
  bool scrollPending_ = false;
  bool shownDocument_ = false;
  QString documentName_ = QStringLiteral("打印文档");
  OutputGuard guard_;
  // Asks the guard; false (after showing its reason) when the output must not be made.
  bool allowed(Output output, const QString& path);
};
