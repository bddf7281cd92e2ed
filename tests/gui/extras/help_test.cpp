// The help browser: the index path under the data folder, every help command, links inside the pages.
#include "core/store/DataFolder.h"
#include "gui/extras/FakeMainWindow.h"
#include "gui/extras/HelpPages.h"
#include "gui/extras/MainWindowExtras.h"
#include "gui/extras/frmmmpiHelp.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

TEST(HelpPath, OneSeparatorWithOrWithoutATrailingOne) {
  EXPECT_EQ(helpIndexFile(QStringLiteral("/srv/mmpi")), QStringLiteral("/srv/mmpi/help/index.html"));
  EXPECT_EQ(helpIndexFile(QStringLiteral("/srv/mmpi/")), QStringLiteral("/srv/mmpi/help/index.html"));
  EXPECT_EQ(helpIndexFile(QStringLiteral("/")), QStringLiteral("/help/index.html"));
}

struct Help : ::testing::Test {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  RecordedDesktop desktop;
  void TearDown() override {
    WindowRegistry::close<frmmmpiHelp>();
    processEvents();
  }
};

TEST_F(Help, EveryHelpCommandOpensTheIndexPage) {
  FakeMainWindow w;
  const QUrl index = QUrl::fromLocalFile(QDir(DataFolder::helpDir()).filePath(QStringLiteral("index.html")));
  ASSERT_TRUE(QFile::exists(index.toLocalFile()));
  const auto click = [&](const char* name) { QTest::mouseClick(w.get(name), Qt::LeftButton); };
  const std::vector<std::function<void()>> commands = {
      [&] { click("Command7"); }, [&] { click("Command9"); },  [&] { click("Command24"); },
      [&] { click("Command8"); }, [&] { click("Command11"); }, [&] { w.get<QAction>("mnuexplan")->trigger(); },
      [] { openHelp(); }};
  for (size_t i = 0; i < commands.size(); ++i) {
    commands[i]();
    auto* help = WindowRegistry::find<frmmmpiHelp>();
    ASSERT_TRUE(help) << "command " << i;
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->Browser->source(), index) << "command " << i;
    EXPECT_TRUE(help->Browser->toPlainText().contains(QStringLiteral("如何进行测验")));
    help->close();
    processEvents();
  }
  EXPECT_TRUE(desktop.urls.isEmpty());
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(Help, FaqOpensTheHelpAndTheForum) {
  FakeMainWindow w;
  QTest::mouseClick(w.get("Command28"), Qt::LeftButton);
  EXPECT_TRUE(WindowRegistry::find<frmmmpiHelp>());
  ASSERT_EQ(desktop.urls.size(), 1);
  EXPECT_EQ(desktop.urls[0], QUrl(QStringLiteral("https://www.example.com/forum/")));
}

TEST_F(Help, PagesLinkToEachOtherAndOpenOutsideAddressesOnTheDesktop) {
  openHelp();
  auto* help = WindowRegistry::find<frmmmpiHelp>();
  ASSERT_TRUE(help);
  emit help->Browser->anchorClicked(QUrl(QStringLiteral("licensed.html")));
  EXPECT_EQ(help->Browser->source().fileName(), QStringLiteral("licensed.html"));
  EXPECT_TRUE(help->Browser->toPlainText().contains(QStringLiteral("纯文本文件")));
  EXPECT_TRUE(help->Command2->isEnabled());
  QTest::mouseClick(help->Command2, Qt::LeftButton);
  EXPECT_EQ(help->Browser->source().fileName(), QStringLiteral("index.html"));
  emit help->Browser->anchorClicked(QUrl(QStringLiteral("https://www.example.com/forum/")));
  EXPECT_EQ(desktop.urls, QList<QUrl>{QUrl(QStringLiteral("https://www.example.com/forum/"))});

  // Every page the index names is shipped.
  for (const char* page : {"test", "paper", "sitting", "access", "report", "template", "search", "stats", "transfer",
                           "backup", "licensed", "media", "faq"})
    EXPECT_TRUE(QFile::exists(QDir(DataFolder::helpDir()).filePath(QLatin1String(page) + QStringLiteral(".html"))))
        << page;
}

// The licensed-data page is what a clinic follows to load its material: the index reaches it, and it
// names the files, their headers, the encodings and both ways to run the import.
TEST_F(Help, TheLicensedDataPageGivesTheWholeFormat) {
  openHelp();
  auto* help = WindowRegistry::find<frmmmpiHelp>();
  ASSERT_TRUE(help);
  emit help->Browser->anchorClicked(QUrl(QStringLiteral("licensed.html")));
  ASSERT_EQ(help->Browser->source().fileName(), QStringLiteral("licensed.html"));
  const QString page = help->Browser->toPlainText();
  for (const char* text : {"items.tsv", "key.tsv", "tfen.tsv", "chtfen.tsv", "data", "ID→Question", "type→yes→no",
                           "type→m_female→sd_female→m_male→sd_male", "UTF-8", "GBK", "CR LF", "399", "45",
                           "L F K HY D HS Pd mf-m mf-f Pa Pt Sc Ma Si", "系统文件 › 导入授权数据",
                           "mmpi-tool import-data 文件夹", "数据未作任何改动"})
    EXPECT_TRUE(page.contains(QString::fromUtf8(text))) << text;

  QDir pages(DataFolder::helpDir());
  for (const QString& name : pages.entryList({QStringLiteral("*.html")})) {
    QFile f(pages.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_FALSE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("待补充"))) << name.toStdString();
  }
}

// The pages are read where they are shipped (the build tree's here, /usr/share/mmpi399 installed),
// never copied into the data folder.
TEST_F(Help, TheShippedPagesAreShownWhereTheyAre) {
  EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("help"))));
  openHelp();
  auto* help = WindowRegistry::find<frmmmpiHelp>();
  ASSERT_TRUE(help);
  EXPECT_EQ(help->Browser->source(), QUrl::fromLocalFile(DataFolder::shippedFile(QStringLiteral("help/index.html"))));
  EXPECT_TRUE(help->Browser->toPlainText().contains(QStringLiteral("如何进行测验")));
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(Help, PagesTakeTheirLookFromTheSharedStyleSheet) {
  openHelp();
  auto* help = WindowRegistry::find<frmmmpiHelp>();
  ASSERT_NE(help, nullptr);
  emit help->Browser->anchorClicked(QUrl(QStringLiteral("faq.html")));
  const QTextDocument* doc = help->Browser->document();
  bool headingSeen = false;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    if (b.text() != QStringLiteral("常见问题")) continue;
    headingSeen = true;
    EXPECT_EQ(b.begin().fragment().charFormat().foreground().color(), QColor(0x20, 0x40, 0x80));
  }
  EXPECT_TRUE(headingSeen);
}
