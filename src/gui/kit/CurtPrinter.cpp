// The print preview component's toolbar, preview area, printing and saving.
#include "gui/kit/CurtPrinter.h"

#include "gui/kit/Dialogs.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Shows a recorded document on a zoomable sheet under a toolbar and sends it to a printer or a PDF
// file. Print, refresh and close only emit signals; the owner answers the first two by writing its
// document, which arrives in finished() to be printed or shown. Page, zoom and size changes meet
// in updatePreview(), which brings the label, buttons and sheet into step with shownPage_ and
// displayValue_. Before output is written, allowed() asks the guard, if one is set. The
// destination pointer is shared by all instances and can replace the printer check and the print
// dialog.
const CurtPrinter::Destination* g_destination = nullptr;

// They bound the fitted zoom too, so in a very small window the page stops shrinking and has to be
// scrolled.
constexpr double kMinZoom = 0.25, kMaxZoom = 4.0;
constexpr int kSheetBorder = 12;  // grey room around the page in the preview, pixels

// The page shown in the preview, painted from the recorded document at the preview's zoom.
class PreviewSheet : public QWidget {
 public:
  // Starts without a parent; the scroll area's setWidget() takes it over, which places it below
  // its owner and keeps owner_ valid while it paints.
  explicit PreviewSheet(CurtPrinter* owner) : QWidget(nullptr), owner_(owner) {
    setObjectName(QStringLiteral("previewSheet"));
    setAutoFillBackground(false);
  }
  // Fixed when the preview is laid out, so that size and painting always agree.
  double pixelsPerMm() const { return pixelsPerMm_; }
  // At 96 dpi and zoom 1 this gives about 3.78 pixels per mm, so an A4 page of 210 x 297 mm takes
  // 794 x 1123 pixels.
  void setZoom(double zoom) { pixelsPerMm_ = zoom * logicalDpiX() / 25.4; }
  QSize pageSize() const {
    const QSizeF mm = owner_->document().paperSize();
    return {qRound(mm.width() * pixelsPerMm()), qRound(mm.height() * pixelsPerMm())};
  }
  QSize sizeHint() const override { return pageSize() + QSize(2 * kSheetBorder, 2 * kSheetBorder); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    const QRect page(QPoint(kSheetBorder, kSheetBorder), pageSize());
    p.fillRect(page.translated(3, 3), QColor(0x50, 0x50, 0x50));
    p.fillRect(page, Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Set before the origin moves, because page is in widget coordinates. Output beyond the
    // paper's edge is cut off.
    p.setClipRect(page);
    p.translate(page.topLeft());
    // The document paints in hundredths of a millimetre, so 100 units must cover pixelsPerMm()
    // pixels.
    const double scale = pixelsPerMm() / 100.0;
    p.scale(scale, scale);
    owner_->document().paintPage(p, owner_->currentPage());
  }

 private:
  CurtPrinter* owner_;
  double pixelsPerMm_ = 1;
};

// Makes a document title usable as a file name: "A/B:1" becomes "A_B_1", and a blank title gets a
// default name.
QString safeFileName(QString name) {
  for (QChar c : QStringLiteral("/\\:*?\"<>|")) name.replace(c, QLatin1Char('_'));
  return name.trimmed().isEmpty() ? QStringLiteral("打印文档") : name.trimmed();
}
}  // namespace

// Only the pointer is kept, so the object must outlive its use; null brings back the real printers
// and dialog.
void CurtPrinter::installDestination(const Destination* destination) { g_destination = destination; }

CurtPrinter::CurtPrinter(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CurtPrinter"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  toolbar_ = new QToolBar(this);
  toolbar_->setObjectName(QStringLiteral("toolbar"));
  toolbar_->setAutoFillBackground(true);
  auto action = [&](const QString& name, const QString& text, const QIcon& icon, const QKeySequence& key) {
    QAction* a = toolbar_->addAction(icon, text);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    // With this context a shortcut works only while the focus is inside a widget that holds the
    // action. Adding the action to the component as well as to the toolbar makes the keys work
    // from the preview area too.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
    return a;
  };
  QStyle* s = style();
  print_ = action(QStringLiteral("printAction"), QStringLiteral("打印"),
                  QIcon::fromTheme(QStringLiteral("document-print")), QKeySequence::Print);
  pdf_ = action(QStringLiteral("pdfAction"), QStringLiteral("另存为PDF"), s->standardIcon(QStyle::SP_DialogSaveButton),
                QKeySequence::Save);
  toolbar_->addSeparator();
  zoomIn_ = action(QStringLiteral("zoomInAction"), QStringLiteral("放大"), QIcon::fromTheme(QStringLiteral("zoom-in")),
                   QKeySequence::ZoomIn);
  zoomOut_ = action(QStringLiteral("zoomOutAction"), QStringLiteral("缩小"),
                    QIcon::fromTheme(QStringLiteral("zoom-out")), QKeySequence::ZoomOut);
  toolbar_->addSeparator();
  previous_ = action(QStringLiteral("previousAction"), QStringLiteral("上一页"), s->standardIcon(QStyle::SP_ArrowLeft),
                     QKeySequence(Qt::Key_PageUp));
  pageLabel_ = new QLabel(toolbar_);
  pageLabel_->setObjectName(QStringLiteral("pageLabel"));
  pageLabel_->setContentsMargins(6, 0, 6, 0);
  toolbar_->addWidget(pageLabel_);
  next_ = action(QStringLiteral("nextAction"), QStringLiteral("下一页"), s->standardIcon(QStyle::SP_ArrowRight),
                 QKeySequence(Qt::Key_PageDown));
  toolbar_->addSeparator();
  refresh_ = action(QStringLiteral("refreshAction"), QStringLiteral("刷新"), s->standardIcon(QStyle::SP_BrowserReload),
                    QKeySequence::Refresh);
  close_ = action(QStringLiteral("closeAction"), QStringLiteral("关闭"), s->standardIcon(QStyle::SP_DialogCloseButton),
                  QKeySequence(Qt::Key_Escape));
  layout->addWidget(toolbar_);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("previewArea"));
  scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  scroll_->setBackgroundRole(QPalette::Dark);
  sheet_ = new PreviewSheet(this);
  scroll_->setWidget(sheet_);
  // The sheet keeps the size updatePreview() gives it instead of being stretched to the area.
  scroll_->setWidgetResizable(false);
  layout->addWidget(scroll_, 1);
  scroll_->installEventFilter(this);

  connect(print_, &QAction::triggered, this, &CurtPrinter::PrintNow);
  connect(pdf_, &QAction::triggered, this, [this] { saveAs(document(), false); });
  connect(zoomIn_, &QAction::triggered, this, [this] { zoomBy(1.25); });
  connect(zoomOut_, &QAction::triggered, this, [this] { zoomBy(1 / 1.25); });
  connect(previous_, &QAction::triggered, this, [this] { showPage(shownPage_ - 1); });
  connect(next_, &QAction::triggered, this, [this] { showPage(shownPage_ + 1); });
  connect(refresh_, &QAction::triggered, this, &CurtPrinter::RenderPreview);
  connect(close_, &QAction::triggered, this, &CurtPrinter::ClosePreview);
  setToolbarStyle(2);
  updatePreview();
}

QWidget* CurtPrinter::previewArea() const { return sheet_; }

// 0 or less means fit the whole page, and the zoom then follows the size of the area. A positive
// value is a percentage, which zoom() holds between 25 and 400.
void CurtPrinter::setDisplayValue(int percent) {
  displayValue_ = std::max(0, percent);
  updatePreview();
}

void CurtPrinter::setToolbarStyle(int style) {
  static const Qt::ToolButtonStyle styles[] = {Qt::ToolButtonIconOnly, Qt::ToolButtonTextOnly,
                                               Qt::ToolButtonTextBesideIcon, Qt::ToolButtonTextUnderIcon};
  // Numbers outside 0 to 3 take the nearest end: 7 gives text under the icon.
  toolbar_->setToolButtonStyle(styles[std::clamp(style, 0, 3)]);
}

void CurtPrinter::setToolbarColor(const QColor& color) {
  QPalette pal = toolbar_->palette();
  pal.setColor(QPalette::Window, color);
  pal.setColor(QPalette::Button, color);
  toolbar_->setPalette(pal);
}

double CurtPrinter::zoom() const {
  if (displayValue_ > 0) return std::clamp(displayValue_ / 100.0, kMinZoom, kMaxZoom);
  // The whole page in the room the preview area has without scroll bars.
  const QSizeF paper = document().paperSize() * (logicalDpiX() / 25.4);
  const QSize room = scroll_->maximumViewportSize() - QSize(2 * kSheetBorder, 2 * kSheetBorder);
  // Without a paper size, or before the area has any room, there is nothing to fit.
  if (paper.isEmpty() || room.isEmpty()) return 1.0;
  // The tighter direction decides. With 800 x 600 pixels of room and A4 at 96 dpi, the width would
  // allow 1.01 and the height 0.53, so the zoom is 0.53.
  return std::clamp(std::min(room.width() / paper.width(), room.height() / paper.height()), kMinZoom, kMaxZoom);
}

// Refits the page when the area changes size in fit mode, and carries out a scroll that had to
// wait until the area was visible. The events are only watched and still reach the scroll area.
bool CurtPrinter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_ && event->type() == QEvent::Resize && displayValue_ == 0) updatePreview();
  if (watched == scroll_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show) && scrollPending_ &&
      scroll_->isVisible()) {
    // After the scroll area has taken its new size and set its scroll bars' ranges.
    QTimer::singleShot(0, this, [this] {
      // Several events may each have queued this call; the first to run clears the flag, and the
      // area may have been hidden again meanwhile.
      if (!scrollPending_ || !scroll_->isVisible()) return;
      scrollPending_ = false;
      scrollToOutput();
    });
  }
  return QWidget::eventFilter(watched, event);
}

// Moves the view to the box around everything printed on the shown page. With output starting 20
// mm down, at 96 dpi and zoom 1, the box begins at pixel 87 and the bar goes to 75, leaving the
// border's 12 pixels above it.
void CurtPrinter::scrollToOutput() {
  // For a document without pages shownPage_ is 0, which has no entry in pages().
  if (shownPage_ >= document().pageCount()) return;
  QRectF output;
  for (const PrintItem& item : document().pages()[shownPage_].items) output = output.united(item.rect);
  if (output.isEmpty()) return;
  const double perMm = static_cast<PreviewSheet*>(sheet_)->pixelsPerMm();
  const QRect box = QRectF(kSheetBorder + output.x() * perMm, kSheetBorder + output.y() * perMm, output.width() * perMm,
                           output.height() * perMm)
                        .toAlignedRect();
  const QSize view = scroll_->viewport()->size();
  // Output that fits the width is centred; wider output starts at its left edge.
  scroll_->horizontalScrollBar()->setValue(box.width() <= view.width() ? box.center().x() - view.width() / 2
                                                                       : box.left() - kSheetBorder);
  scroll_->verticalScrollBar()->setValue(box.top() - kSheetBorder);
}

// True tells the caller to keep the window open: a job was running, was asked to stop, and the
// user is told to try again later.
bool CurtPrinter::refuseCloseWhileBusy() {
  if (!Busy()) return false;
  StopDoc();
  Dialogs::message(window(), QStringLiteral("打印控件忙，稍后重试。"), {}, Dialogs::Icon::Information);
  return true;
}

// Starts from the zoom in effect, so one step out of fit mode fixes a percentage and ends the
// following of the window size. From 100 a step in gives 125, the next 156.
void CurtPrinter::zoomBy(double factor) {
  displayValue_ = qRound(std::clamp(zoom() * factor, kMinZoom, kMaxZoom) * 100);
  updatePreview();
}

void CurtPrinter::showPage(int index) {
  shownPage_ = std::clamp(index, 0, std::max(0, document().pageCount() - 1));
  updatePreview();
}

void CurtPrinter::updatePreview() {
  // Counted as at least one, so an empty document reads as page 1 of 1 with both paging buttons
  // off.
  const int pages = std::max(1, document().pageCount());
  shownPage_ = std::clamp(shownPage_, 0, pages - 1);
  pageLabel_->setText(QStringLiteral("第 %1 页 / 共 %2 页").arg(shownPage_ + 1).arg(pages));
  previous_->setEnabled(shownPage_ > 0);
  next_->setEnabled(shownPage_ < pages - 1);
  zoomIn_->setEnabled(zoom() < kMaxZoom);
  zoomOut_->setEnabled(zoom() > kMinZoom);
  // The zoom goes in before the resize, because sizeHint() is computed from it.
  static_cast<PreviewSheet*>(sheet_)->setZoom(zoom());
  sheet_->resize(sheet_->sizeHint());
  sheet_->update();
}

// Receives the completed document. The page texts are fetched through signals whose arguments the
// receivers fill in, so those connections must be direct; texts no one fills stay empty. A printer
// run ends after sendToPrinter(), without the base call or a preview update.
void CurtPrinter::finished(bool toPrinter, PrintDocument& document) {
  QString top[2], bottom[3];
  emit TwoPageTexts(top[0], top[1]);
  emit ThreePageTexts(bottom[0], bottom[1], bottom[2]);
  document.setPageTexts({top[0], top[1]}, {bottom[0], bottom[1], bottom[2]});
  if (toPrinter) {
    sendToPrinter(document);
    return;
  }
  PrintWriter::finished(toPrinter, document);
  // Only the first document asks for this scroll; later ones, such as after a refresh, leave the
  // scroll bars alone.
  if (!shownDocument_) {
    // A page larger than the preview area opens where its output is, not on its empty top margin.
    shownDocument_ = true;
    scrollPending_ = true;
  }
  updatePreview();
  // A hidden area has no final size yet, so the request is left for eventFilter() to carry out.
  if (scrollPending_ && scroll_->isVisible()) {
    scrollPending_ = false;
    scrollToOutput();
  }
}

// Prints the document it is given, or offers a PDF when there is no printer. Each part of the
// installed destination is optional and falls back to the real printer list or dialog. stopped()
// is asked after each dialog, since a job can be stopped while one is open.
void CurtPrinter::sendToPrinter(const PrintDocument& document) {
  const bool hasPrinter = g_destination && g_destination->hasPrinter ? g_destination->hasPrinter()
                                                                     : !QPrinterInfo::availablePrinters().isEmpty();
  if (!hasPrinter) {
    if (Dialogs::confirm(this, QStringLiteral("没有找到可用的打印机。是否将文档另存为PDF文件？"),
                         QStringLiteral("打印")) &&
        !stopped())
      saveAs(document, true);
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  printer.setFullPage(true);
  printer.setDocName(documentName_);
  bool go = false;
  if (g_destination && g_destination->setup) {
    go = g_destination->setup(printer, this);
  } else {
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    go = dialog.exec() == QDialog::Accepted;
  }
  // The guard comes last, so it is not asked about a printout the user cancelled, and still before
  // anything is rendered.
  if (!go || stopped() || !allowed(Output::Printer, printer.printerName())) return;
  QString error;
  if (!document.render(printer, &error))
    Dialogs::message(this, QStringLiteral("打印失败：%1").arg(error), QStringLiteral("打印"), Dialogs::Icon::Warning);
}

// Without a guard output is allowed. A guard that returns false supplies the text shown here.
bool CurtPrinter::allowed(Output output, const QString& path) {
  QString refusal;
  if (!guard_ || guard_(output, path, &refusal)) return true;
  Dialogs::message(this, refusal, output == Output::Pdf ? QStringLiteral("另存为PDF") : QStringLiteral("打印"),
                   Dialogs::Icon::Warning);
  return false;
}

// The printing flag marks a PDF made in place of a printout; only then does a stopped job end the
// saving.
void CurtPrinter::saveAs(const PrintDocument& document, bool printing) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString suggested = QDir(folder).filePath(safeFileName(documentName_) + QStringLiteral(".pdf"));
  QString path = Dialogs::saveFile(this, QStringLiteral("另存为PDF文件"), suggested, QStringLiteral("PDF文件 (*.pdf)"));
  if (path.isEmpty() || (printing && stopped())) return;
  // The ending is settled before the guard is asked, so the guard is given the path that is really
  // written.
  if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
  if (!allowed(Output::Pdf, path)) return;
  QString error;
  if (document.savePdf(path, &error))
    Dialogs::message(this, QStringLiteral("已另存为PDF文件：%1").arg(QDir::toNativeSeparators(path)),
                     QStringLiteral("另存为PDF"), Dialogs::Icon::Information);
  else
    Dialogs::message(this, QStringLiteral("保存PDF文件失败。%1").arg(error), QStringLiteral("另存为PDF"),
                     Dialogs::Icon::Warning);
}
