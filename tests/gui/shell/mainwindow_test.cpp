// The main window: every control at its design place with its caption, the menus, and the commands
// of the test flow reaching their windows.
#include "gui/shell/Frmmmpimain.h"
#include "core/scoring/ScaleNames.h"
#include "gui/kit/WindowRegistry.h"
#include "support/TestSupport.h"
#include "core/session/CurrentTest.h"
#include "gui/session/frmmmpi3.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace {
struct Placed {
  const char* name;
  const char16_t* caption;
  int left, top, width, height;
};

QString captionOf(QWidget* w) {
  if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  return QString();
}
}  // namespace

TEST(MainWindow, ControlsAtTheirDesignPlacesWithTheirCaptions) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  Frmmmpimain w;
  const Placed table[] = {
      {"Command2", u"开  始", -120, 0, 1095, 375},
      {"Command3", u"查  询", 960, 0, 975, 375},
      {"Command4", u"套板计分法", 2880, 0, 1215, 375},
      {"Command1", u"播  放", 4080, 0, 975, 375},
      {"Command7", u"帮  助", 5040, 0, 975, 375},
      {"Command9", u"培   训", 6000, 0, 975, 375},
      {"Command6", u"退  出", 6960, 0, 855, 375},
      {"Frame2", u"MMPI测验简介", 1200, 600, 6255, 3015},
      {"Label3", nullptr, 480, 480, 5295, 2175},
      {"ShockwaveFlash1", nullptr, 0, 3720, 7935, 1095},
      {"Image2", nullptr, 2280, 4920, 3900, 1995},
      {"Label2", u"最佳显示效果：800 * 600", 3240, 7200, 1815, 255},
      {"Label4", nullptr, 0, 7560, 11895, 615},
      {"Label5_0", u"软件广告位招租    欢迎合作开发", 6960, 8280, 4935, 375},
      {"Frame1", u"控制中心", 7920, 120, 3975, 7335},
      {"Command18", u"开始测试", 840, 360, 1095, 495},
      {"Command19", u"记录查询", 840, 840, 1095, 495},
      {"Command24", u"系统帮助", 840, 1320, 1095, 495},
      {"Command26", u"升级信息", 840, 2280, 1095, 495},
      {"Command28", u"常见问题", 840, 2760, 1095, 495},
      {"Command8", u"心理培训", 840, 3240, 1095, 495},
      {"Command11", u"本站简介", 2160, 360, 1095, 495},
      {"Command20", u"背景音乐", 2160, 840, 1095, 495},
      {"Command21", u"MP3欣赏", 2160, 1320, 1095, 495},
      {"Command22", u"VCD播放", 2160, 1800, 1095, 495},
      {"Command23", u"本站主页", 2160, 2280, 1095, 495},
      {"Command29", u"联系我们", 2160, 2760, 1095, 495},
      {"Command30", u"广告招租", 2160, 3240, 1095, 495},
      {"Frame3", u"MP3播放器", 120, 3960, 3615, 1515},
      {"Command15", u"曲目", 240, 360, 750, 400},
      {"Command16", u"播放", 1080, 360, 750, 400},
      {"Command13", u"暂停", 1920, 360, 750, 400},
      {"Command14", u"结束", 2760, 360, 750, 400},
      {"Text1", nullptr, 360, 960, 3000, 300},
      {"Frame6", u"进程", 240, 5760, 2085, 675},
      {"Frame9", u"时间", 2400, 5760, 1395, 705},
      {"HScroll1", nullptr, 240, 6600, 3375, 255},
  };
  for (const Placed& p : table) {
    auto* c = w.findChild<QWidget*>(QLatin1String(p.name));
    ASSERT_TRUE(c) << p.name;
    EXPECT_EQ(c->geometry(), twipsRect(p.left, p.top, p.width, p.height)) << p.name;
    if (p.caption) {
      EXPECT_EQ(captionOf(c), QString::fromUtf16(p.caption)) << p.name;
    }
  }
  EXPECT_EQ(w.Command15->parentWidget(), w.Frame3);
  EXPECT_EQ(w.Frame3->parentWidget(), w.Frame1);
  EXPECT_TRUE(w.Label3->text().startsWith(QStringLiteral("    明尼苏达多相人格测定（MMPI）是由美国")));
  EXPECT_TRUE(w.Label3->text().endsWith(QStringLiteral("MMPI为心理咨询工作者和精神医学工作者必用的心理测验之一。")));
  EXPECT_EQ(w.Text2->text(), QStringLiteral("0"));
  EXPECT_EQ(w.Text3->text(), QStringLiteral("0"));
  EXPECT_EQ(w.Label6[0]->y(), twips(7800));
  EXPECT_EQ(w.Label6[1]->objectName(), QStringLiteral("Label6_1"));
  EXPECT_EQ(w.centralWidget()->palette().color(QPalette::Window), QColor(192, 255, 255));
  EXPECT_EQ(w.Timer1->interval(), 1000);
  EXPECT_FALSE(w.Timer1->isActive());
  EXPECT_EQ(WindowRegistry::mainWindow(), &w);
  EXPECT_EQ(scale_names(),
            (QStringList{QStringLiteral("L"), QStringLiteral("F"), QStringLiteral("K"), QStringLiteral("HY"),
                         QStringLiteral("D"), QStringLiteral("HS"), QStringLiteral("Pd"), QStringLiteral("mf-m"),
                         QStringLiteral("mf-f"), QStringLiteral("Pa"), QStringLiteral("Pt"), QStringLiteral("Sc"),
                         QStringLiteral("Ma"), QStringLiteral("Si")}));
}

TEST(MainWindow, MenusInOrderWithTheirCaptions) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  Frmmmpimain w;
  QStringList seen;
  for (QAction* top : w.menuBar()->actions()) {
    seen << top->text();
    for (QAction* a : top->menu()->actions()) {
      seen << QLatin1String("  ") + a->objectName() + QLatin1Char('=') + a->text();
      if (a->menu())
        for (QAction* sub : a->menu()->actions())
          seen << QLatin1String("    ") + sub->objectName() + QLatin1Char('=') + sub->text();
    }
  }
  const QStringList expected =
      QString::fromUtf16(
          u"系统文件|  mnutest=开始测试|  mnupaper=答卷录入|  mnusitting=团体施测…|  mnuaccess=朗读与大字|  taoban=套版计分|  output=数据导出|"
          u"  input=数据导入|"
          u"  backup=数据备份|  restore=数据恢复|  importdata=导入授权数据|  rescore=重新计分…|  mnunotice=知情同意书…|"
          u"  dbconnect=数据库连接…|"
          u"  mnuaccounts=账户管理…|  mnupassword=修改密码…|  audittrail=审计记录…|  mnuretention=保存期限…|"
          u"  mnulock=锁    定|  mnulogout=注    销|"
          u"  mnuexit=退    出|"
          u"数据管理|  mmpiname=按姓名查询|  mmpisex=按性别查询|  mmpino=按序号查询|"
          u"  mmpiage=按年龄查询|  mnufind=普通查询|  mnuseek=分类查询|"
          u"统计分析|  yangb=样本概况|  exampl=总体统计|  groupwork=团体分析…|"
          u"娱乐休闲|  =背景音乐|    bgplay=播   放|    pause=暂   停|  =MP3欣赏|"
          u"    mp3play=播   放|  vcdplay=VCD播放|"
          u"系统帮助|  mnuexplan=说   明|  mnurenew=升   级|  mnuwww=主   页|  mnuemail=邮   件|"
          u"  mnuabout=关   于")
          .split(QLatin1Char('|'));
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(w.bgsoung->objectName(), QStringLiteral("bgsoung"));
  EXPECT_EQ(w.staticMenu->objectName(), QStringLiteral("static"));
}

TEST(MainWindow, TestCommandsOpenTheInstructionsWithAnEmptiedRecord) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  Frmmmpimain w;
  w.show();
  const auto trigger = std::initializer_list<std::function<void()>>{
      [&] { QTest::mouseClick(w.Command2, Qt::LeftButton); },
      [&] { QTest::mouseClick(w.Command18, Qt::LeftButton); },
      [&] { w.mnutest->trigger(); },
      [&] {  // the keyboard: Enter on the focused button
        w.Command18->setFocus();
        QTest::keyClick(w.Command18, Qt::Key_Return);
      },
  };
  for (const auto& start : trigger) {
    CurrentTest().name = QStringLiteral("旧名字");
    CurrentTest().raw[3] = 17;
    CurrentTest().unanswered = 4;
    start();
    ASSERT_TRUE(WindowRegistry::find<frmmmpi3>());
    EXPECT_TRUE(WindowRegistry::find<frmmmpi3>()->isVisible());
    EXPECT_EQ(CurrentTest().name, QString());
    EXPECT_EQ(CurrentTest().raw[3], 0);
    EXPECT_EQ(CurrentTest().unanswered, 4);
    WindowRegistry::close<frmmmpi3>();
    processEvents();
  }
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST(MainWindow, BothExitCommandsEndTheProgramAtOnce) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  Frmmmpimain w;
  w.show();
  const auto exits = std::initializer_list<std::function<void()>>{
      [&] { QTest::mouseClick(w.Command6, Qt::LeftButton); },
      [&] { w.mnuexit->trigger(); },
  };
  for (const auto& leave : exits) {
    QTimer::singleShot(0, &w, leave);
    QTimer net;  // a safety net against a hang, not a timing
    net.setSingleShot(true);
    QObject::connect(&net, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    net.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
  }
  EXPECT_TRUE(dialogs.messages().isEmpty());
}
