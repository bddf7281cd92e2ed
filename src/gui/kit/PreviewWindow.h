// A window that is one print preview: the CurtPrinter fills it, follows its size, and keeps the
// window open while it is busy printing. The windows of the report, the comparison and the group
// printouts are such windows.
#pragma once

#include <QWidget>

class CurtPrinter;

class PreviewWindow : public QWidget {
  Q_OBJECT
 public:
  explicit PreviewWindow(QWidget* parent = nullptr);

  CurtPrinter* CurtPrinter1;

 protected:
  // The design size of the report's preview, centred, its toolbar in the window's colours, and the
  // preview's close closing the window.
  void designPreview();
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};
