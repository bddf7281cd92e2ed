// Help window: the program's help pages in a browser of their own.
#include "gui/extras/frmmmpiHelp.h"

#include "core/print/Fonts.h"
#include "gui/extras/HelpPages.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Desktop.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

// Shows the help pages in a text browser with contents, back, forward and close buttons. Clicked
// links go to follow(), which loads local and built-in pages here and hands other addresses to the
// desktop. The browser's own history switches the back and forward buttons on and off, and the
// constructor ends by loading the start page.
frmmmpiHelp::frmmmpiHelp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmmmpiHelp"));
  setWindowTitle(QStringLiteral("MMPI-399 帮助"));
  resize(820, 640);

  auto make = [this](const char* name, const QString& caption) { return makeButton(this, name, caption); };
  Command1 = make("Command1", QStringLiteral("目  录"));
  Command2 = make("Command2", QStringLiteral("后  退"));
  Command3 = make("Command3", QStringLiteral("前  进"));
  Command4 = make("Command4", QStringLiteral("关  闭"));
  Browser = new QTextBrowser(this);
  Browser->setObjectName(QStringLiteral("Browser"));
  // The browser then only reports a clicked link; otherwise it would try to load web addresses
  // itself.
  Browser->setOpenLinks(false);
  Browser->setFont(Fonts::song(11));

  auto* bar = new QHBoxLayout;
  for (QPushButton* b : {Command1, Command2, Command3}) bar->addWidget(b);
  bar->addStretch();
  bar->addWidget(Command4);
  auto* column = new QVBoxLayout(this);
  column->addLayout(bar);
  column->addWidget(Browser);

  Command2->setEnabled(false);
  Command3->setEnabled(false);
  connect(Browser, &QTextBrowser::backwardAvailable, Command2, &QWidget::setEnabled);
  connect(Browser, &QTextBrowser::forwardAvailable, Command3, &QWidget::setEnabled);
  connect(Command1, &QPushButton::clicked, this, &frmmmpiHelp::showStartPage);
  connect(Command2, &QPushButton::clicked, Browser, &QTextBrowser::backward);
  connect(Command3, &QPushButton::clicked, Browser, &QTextBrowser::forward);
  connect(Command4, &QPushButton::clicked, this, &QWidget::close);
  connect(Browser, &QTextBrowser::anchorClicked, this, &frmmmpiHelp::follow);

  // Loaded last, when the history signals already reach the buttons.
  showStartPage();
}

void frmmmpiHelp::showStartPage() { Browser->setSource(helpStartPage()); }

void frmmmpiHelp::follow(const QUrl& url) {
  const QUrl target = Browser->source().resolved(url);
  if (target.isLocalFile() || target.scheme() == QLatin1String("qrc"))
    Browser->setSource(target);
  else
    Desktop::openUrl(target);
}
