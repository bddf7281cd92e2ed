// Where the print component's print jobs go in a test, and its toolbar clicked like a user does.
#pragma once

#include "gui/kit/CurtPrinter.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QPrinter>
#include <QString>
#include <QTest>
#include <QToolBar>

// While it lives, print jobs go to a printer that writes `path` as PDF (no print dialog), or, made
// with noPrinter(), there is no printer installed. The component's own choice returns afterwards,
// also when a test stops early.
class PrinterStandIn {
 public:
  explicit PrinterStandIn(QString path) : path_(std::move(path)) {
    destination_.hasPrinter = [] { return true; };
    destination_.setup = [this](QPrinter& printer, QWidget*) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(path_);
      return true;
    };
    CurtPrinter::installDestination(&destination_);
  }
  static PrinterStandIn noPrinter() { return PrinterStandIn(); }
  ~PrinterStandIn() { CurtPrinter::installDestination(nullptr); }
  PrinterStandIn(const PrinterStandIn&) = delete;
  PrinterStandIn& operator=(const PrinterStandIn&) = delete;

 private:
  PrinterStandIn() {
    destination_.hasPrinter = [] { return false; };
    CurtPrinter::installDestination(&destination_);
  }

  QString path_;
  CurtPrinter::Destination destination_;
};

// A mouse click on the toolbar button of the action with this object name.
inline void clickAction(CurtPrinter& printer, const char* name) {
  QAction* a = printer.findChild<QAction*>(QLatin1String(name));
  ASSERT_TRUE(a) << name;
  QWidget* button = printer.toolbar()->widgetForAction(a);
  ASSERT_TRUE(button) << name;
  QTest::mouseClick(button, Qt::LeftButton);
}
inline void clickAction(CurtPrinter* printer, const char* name) { clickAction(*printer, name); }
