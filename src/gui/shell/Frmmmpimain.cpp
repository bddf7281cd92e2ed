// Main window: the hub of the program, with its command table and proportional layout.
#include "gui/shell/Frmmmpimain.h"

#include "core/accounts/Operator.h"
#include "core/base/Settings.h"
#include "core/print/Fonts.h"
#include "core/scoring/ScaleNames.h"
#include "gui/accounts/Seat.h"
#include "gui/audit/frmmmpiAudit.h"
#include "gui/datamgmt/Commands.h"
#include "gui/datamgmt/DataSetCommands.h"
#include "gui/datamgmt/DatabaseConnection.h"
#include "gui/extras/Commands.h"
#include "gui/groups/Commands.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Pictures.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/records/Commands.h"
#include "gui/records/frmmmpiRetention.h"
#include "gui/scoring/Commands.h"
#include "gui/session/Commands.h"
#include "gui/sitting/Commands.h"
#include "gui/stats/Commands.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTimer>

namespace {
const QColor kLightCyan = Fonts::bgr(0x00FFFFC0);
const QColor kPink = Fonts::bgr(0x00FF80FF);
const QColor kOrange = Fonts::bgr(0x0080C0FF);
const QColor kSalmon = Fonts::bgr(0x008080FF);
const QColor kLightYellow = Fonts::bgr(0x00C0FFFF);
const QColor kGrey = Fonts::bgr(0x00C0C0C0);

QPushButton* button(QWidget* parent, const char* name, const QString& caption, int l, int t, int w, int h) {
  return makeButton(parent, name, caption, twipsRect(l, t, w, h));
}

QGroupBox* frame(QWidget* parent, const char* name, const QString& caption, int l, int t, int w, int h,
                 const QColor& captionColour = QColor()) {
  auto* f = new QGroupBox(caption, parent);
  f->setObjectName(QLatin1String(name));
  f->setGeometry(twipsRect(l, t, w, h));
  if (captionColour.isValid()) {
    // The title is drawn in the Text role by some styles and WindowText by others.
    QPalette p = f->palette();
    p.setColor(QPalette::WindowText, captionColour);
    p.setColor(QPalette::Text, captionColour);
    f->setPalette(p);
  }
  return f;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int l, int t, int w, int h,
              const QColor& colour = QColor()) {
  auto* lb = new QLabel(text, parent);
  lb->setObjectName(QLatin1String(name));
  lb->setGeometry(twipsRect(l, t, w, h));
  if (colour.isValid()) {
    QPalette p = lb->palette();
    p.setColor(QPalette::WindowText, colour);
    lb->setPalette(p);
  }
  return lb;
}

QLineEdit* textBox(QWidget* parent, const char* name, const QString& text, int l, int t, int w, int h,
                   const QColor& base = Qt::white) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(QLatin1String(name));
  e->setGeometry(twipsRect(l, t, w, h));
  e->setReadOnly(true);
  QPalette p = e->palette();
  p.setColor(QPalette::Text, Qt::black);
  p.setColor(QPalette::Base, base);
  e->setPalette(p);
  return e;
}

QAction* item(QMenu* menu, const char* name, const QString& caption) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QLatin1String(name));
  return a;
}

QMenu* menu(QWidget* parent, const char* name, const QString& caption) {
  auto* m = new QMenu(caption, parent);
  m->setObjectName(QLatin1String(name));
  return m;
}

template <class F>
void onClick(QPushButton* b, F f) {
  QObject::connect(b, &QPushButton::clicked, b, f);
}
template <class F>
void onTrigger(QAction* a, F f) {
  QObject::connect(a, &QAction::triggered, a, f);
}
}  // namespace

QSize Frmmmpimain::designClientSize() { return QSize(twips(11880), twips(8310)); }

Frmmmpimain::Frmmmpimain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("Frmmmpimain"));
  setWindowTitle(Settings::text(Settings::Key::MainWindowCaption));
  buildControls();
  buildMenus();
  resize(designClientSize() + QSize(0, menuBar()->sizeHint().height()));

  // Load handling.
  CenterForm(this);
  mainWindowResized(this);
  CaptureLayout(layout_, this);
  fillScaleNames();
  connectCommands();
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  help->setContext(Qt::ApplicationShortcut);
  connect(help, &QShortcut::activated, this, [] { openHelp(); });
  WindowRegistry::setMainWindow(this);
  attachMainWindowExtras(this);
}

void Frmmmpimain::buildControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  QPalette back = client->palette();
  back.setColor(QPalette::Window, kLightCyan);
  client->setPalette(back);
  client->setAutoFillBackground(true);
  setCentralWidget(client);

  Command2 = button(client, "Command2", QStringLiteral("开  始"), -120, 0, 1095, 375);
  Command3 = button(client, "Command3", QStringLiteral("查  询"), 960, 0, 975, 375);
  Command4 = button(client, "Command4", QStringLiteral("套板计分法"), 2880, 0, 1215, 375);
  Command1 = button(client, "Command1", QStringLiteral("播  放"), 4080, 0, 975, 375);
  Command1->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  Command7 = button(client, "Command7", QStringLiteral("帮  助"), 5040, 0, 975, 375);
  Command9 = button(client, "Command9", QStringLiteral("培   训"), 6000, 0, 975, 375);
  Command6 = button(client, "Command6", QStringLiteral("退  出"), 6960, 0, 855, 375);
  QPalette salmon = Command6->palette();
  salmon.setColor(QPalette::Button, kSalmon);
  Command6->setPalette(salmon);

  Frame2 = frame(client, "Frame2", QStringLiteral("MMPI测验简介"), 1200, 600, 6255, 3015, kPink);
  Label3 =
      label(Frame2, "Label3",
            QStringLiteral("    明尼苏达多相人格测定（MMPI）是由美国明尼苏达大学的心理学家哈撒韦和精神科医生麦金利于"
                           "1940年编制而成，主要用途为判别正常人和精神疾病患者。MMPI于80年代被引进中国，中国科学院"
                           "心理研究所组织了标准化修订工作，经过几十年的发展和修正完善，MMPI在中国得到了广泛运用。该"
                           "测验适用于16岁以上人群，分为566项、399项等几种类别，其中在中国最常用的是399项，也就是本"
                           "软件采用的这种。该量表在心理咨询中心、心身医学门诊、精神病院、人才市场、职业介绍所、大中"
                           "学校等部门都有广泛的运用，对人才心理素质、个人心理健康水平、心理障碍程度都能有较高的使用"
                           "价值。MMPI为心理咨询工作者和精神医学工作者必用的心理测验之一。"),
            480, 480, 5295, 2175, kOrange);
  Label3->setWordWrap(true);
  Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  ShockwaveFlash1 = label(client, "ShockwaveFlash1", QString(), 0, 3720, 7935, 1095);
  ShockwaveFlash1->setAlignment(Qt::AlignCenter);
  Image2 = label(client, "Image2", QString(), 2280, 4920, 3900, 1995);
  Image2->setScaledContents(true);
  Image2->setPixmap(consultingPicture(QSize(twips(3900), twips(1995)) * 2));
  Label2 = label(client, "Label2", QStringLiteral("最佳显示效果：800 * 600"), 3240, 7200, 1815, 255, kOrange);
  Label2->setFont(Fonts::song(7.5));
  Label4 = label(client, "Label4", QString(), 0, 7560, 11895, 615);
  QPalette strip = Label4->palette();
  strip.setColor(QPalette::Window, kLightYellow);
  Label4->setPalette(strip);
  Label4->setAutoFillBackground(true);
  const QString banner = Settings::text(Settings::Key::BannerText);
  for (int i = 0; i < 2; ++i) {
    Label6[i] = label(client, i == 0 ? "Label6_0" : "Label6_1", banner, 0, 7800, 0, 0);
    Label6[i]->adjustSize();
    Label6[i]->move(twips(0), twips(7800));
  }
  Label5[0] = label(client, "Label5_0", QStringLiteral("软件广告位招租    欢迎合作开发"), 6960, 8280, 4935, 375, kPink);
  Label5[0]->setFont(Fonts::kai(15, true));

  Frame1 = frame(client, "Frame1", QStringLiteral("控制中心"), 7920, 120, 3975, 7335, kPink);
  const int tops[] = {360, 840, 1320, 1800, 2280, 2760, 3240};
  auto left = [&](int row, const char* name, const char* caption) {
    return button(Frame1, name, QString::fromUtf8(caption), 840, tops[row], 1095, 495);
  };
  auto right = [&](int row, const char* name, const char* caption) {
    return button(Frame1, name, QString::fromUtf8(caption), 2160, tops[row], 1095, 495);
  };
  Command18 = left(0, "Command18", "开始测试");
  Command11 = right(0, "Command11", "本站简介");
  Command19 = left(1, "Command19", "记录查询");
  Command20 = right(1, "Command20", "背景音乐");
  Command24 = left(2, "Command24", "系统帮助");
  Command21 = right(2, "Command21", "MP3欣赏");
  Command22 = right(3, "Command22", "VCD播放");
  Command26 = left(4, "Command26", "升级信息");
  Command23 = right(4, "Command23", "本站主页");
  Command28 = left(5, "Command28", "常见问题");
  Command29 = right(5, "Command29", "联系我们");
  Command8 = left(6, "Command8", "心理培训");
  Command30 = right(6, "Command30", "广告招租");

  Frame3 = frame(Frame1, "Frame3", QStringLiteral("MP3播放器"), 120, 3960, 3615, 1515);
  Command15 = button(Frame3, "Command15", QStringLiteral("曲目"), 240, 360, 750, 400);
  Command16 = button(Frame3, "Command16", QStringLiteral("播放"), 1080, 360, 750, 400);
  Command13 = button(Frame3, "Command13", QStringLiteral("暂停"), 1920, 360, 750, 400);
  Command14 = button(Frame3, "Command14", QStringLiteral("结束"), 2760, 360, 750, 400);
  Text1 = textBox(Frame3, "Text1", QString(), 360, 960, 3000, 300);
  Text1->setAlignment(Qt::AlignCenter);
  Frame6 = frame(Frame1, "Frame6", QStringLiteral("进程"), 240, 5760, 2085, 675);
  Text2 = textBox(Frame6, "Text2", QStringLiteral("0"), 120, 270, 1845, 300, kGrey);
  Frame9 = frame(Frame1, "Frame9", QStringLiteral("时间"), 2400, 5760, 1395, 705);
  Text3 = textBox(Frame9, "Text3", QStringLiteral("0"), 120, 270, 1155, 300, kGrey);
  HScroll1 = new QScrollBar(Qt::Horizontal, Frame1);
  HScroll1->setObjectName(QStringLiteral("HScroll1"));
  HScroll1->setGeometry(twipsRect(240, 6600, 3375, 255));

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  Timer2 = new QTimer(this);
  Timer2->setObjectName(QStringLiteral("Timer2"));
  Timer2->setInterval(20);
}

void Frmmmpimain::buildMenus() {
  QMenuBar* bar = menuBar();
  mnufile = menu(bar, "mnufile", QStringLiteral("系统文件"));
  mnutest = item(mnufile, "mnutest", QStringLiteral("开始测试"));
  mnupaper = item(mnufile, "mnupaper", QStringLiteral("答卷录入"));
  mnusitting = item(mnufile, "mnusitting", QStringLiteral("团体施测…"));
  mnuaccess = item(mnufile, "mnuaccess", QStringLiteral("朗读与大字"));
  taoban = item(mnufile, "taoban", QStringLiteral("套版计分"));
  output = item(mnufile, "output", QStringLiteral("数据导出"));
  input = item(mnufile, "input", QStringLiteral("数据导入"));
  backup = item(mnufile, "backup", QStringLiteral("数据备份"));
  restore = item(mnufile, "restore", QStringLiteral("数据恢复"));
  importdata = item(mnufile, "importdata", QStringLiteral("导入授权数据"));
  rescore = item(mnufile, "rescore", QStringLiteral("重新计分…"));
  mnunotice = item(mnufile, "mnunotice", QStringLiteral("知情同意书…"));
  dbconnect = item(mnufile, "dbconnect", QStringLiteral("数据库连接…"));
  mnuaccounts = item(mnufile, "mnuaccounts", QStringLiteral("账户管理…"));
  mnupassword = item(mnufile, "mnupassword", QStringLiteral("修改密码…"));
  audittrail = item(mnufile, "audittrail", QStringLiteral("审计记录…"));
  mnuretention = item(mnufile, "mnuretention", QStringLiteral("保存期限…"));
  mnulock = item(mnufile, "mnulock", QStringLiteral("锁    定"));
  mnulock->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  mnulogout = item(mnufile, "mnulogout", QStringLiteral("注    销"));
  mnuexit = item(mnufile, "mnuexit", QStringLiteral("退    出"));

  manag = menu(bar, "manag", QStringLiteral("数据管理"));
  mmpiname = item(manag, "mmpiname", QStringLiteral("按姓名查询"));
  mmpisex = item(manag, "mmpisex", QStringLiteral("按性别查询"));
  mmpino = item(manag, "mmpino", QStringLiteral("按序号查询"));
  mmpiage = item(manag, "mmpiage", QStringLiteral("按年龄查询"));
  mnufind = item(manag, "mnufind", QStringLiteral("普通查询"));
  mnuseek = item(manag, "mnuseek", QStringLiteral("分类查询"));

  staticMenu = menu(bar, "static", QStringLiteral("统计分析"));
  yangb = item(staticMenu, "yangb", QStringLiteral("样本概况"));
  exampl = item(staticMenu, "exampl", QStringLiteral("总体统计"));
  groupwork = item(staticMenu, "groupwork", QStringLiteral("团体分析…"));

  rest = menu(bar, "rest", QStringLiteral("娱乐休闲"));
  bgsoung = menu(rest, "bgsoung", QStringLiteral("背景音乐"));
  bgplay = item(bgsoung, "bgplay", QStringLiteral("播   放"));
  pause = item(bgsoung, "pause", QStringLiteral("暂   停"));
  MP3 = menu(rest, "MP3", QStringLiteral("MP3欣赏"));
  mp3play = item(MP3, "mp3play", QStringLiteral("播   放"));
  rest->addMenu(bgsoung);
  rest->addMenu(MP3);
  vcdplay = item(rest, "vcdplay", QStringLiteral("VCD播放"));

  mnuhelp = menu(bar, "mnuhelp", QStringLiteral("系统帮助"));
  mnuexplan = item(mnuhelp, "mnuexplan", QStringLiteral("说   明"));
  mnurenew = item(mnuhelp, "mnurenew", QStringLiteral("升   级"));
  mnuwww = item(mnuhelp, "mnuwww", QStringLiteral("主   页"));
  mnuemail = item(mnuhelp, "mnuemail", QStringLiteral("邮   件"));
  mnuabout = item(mnuhelp, "mnuabout", QStringLiteral("关   于"));

  for (QMenu* m : {mnufile, manag, staticMenu, rest, mnuhelp}) bar->addMenu(m);
}

void Frmmmpimain::connectCommands() {
  for (QPushButton* b : {Command2, Command18}) onClick(b, [] { StartTest(); });
  onTrigger(mnutest, [] { StartTest(); });
  onTrigger(mnupaper, [] { openPaperEntry(); });
  onTrigger(mnusitting, [] { openGroupSitting(); });
  onTrigger(mnuaccess, [] { openAccessSettings(); });
  for (QPushButton* b : {Command3, Command19}) onClick(b, [] { openAllRecords(); });
  onTrigger(mnufind, [] { openAllRecords(); });
  onClick(Command4, [] { openTemplateScoring(); });
  onTrigger(taoban, [] { openTemplateScoring(); });
  onTrigger(output, [] { openTransfer(QStringLiteral("export")); });
  onTrigger(input, [] { openTransfer(QStringLiteral("import")); });
  onTrigger(backup, [] { openBackup(); });
  onTrigger(restore, [] { openBackup(); });
  onTrigger(importdata, [this] { openDataSetImport(this); });
  onTrigger(rescore, [this] { openRescore(this); });
  onTrigger(mnunotice, [this] { openNoticeEditor(this); });
  onTrigger(dbconnect, [this] { openDatabaseConnection(this); });
  onTrigger(audittrail, [this] { openAuditTrail(this); });
  onTrigger(mnuretention, [this] { openRetentionPolicy(this); });
  onTrigger(mmpiname, [] { openQueryByName(); });
  onTrigger(mmpisex, [] { openQueryBySex(); });
  onTrigger(mmpino, [] { openQueryById(); });
  onTrigger(mmpiage, [] { openQueryByAge(); });
  onTrigger(mnuseek, [] { openClassifiedQuery(); });
  onTrigger(yangb, [] { openSampleOverview(); });
  onTrigger(exampl, [] { openOverallStats(); });
  onTrigger(groupwork, [] { openGroupAnalysis(); });
  onTrigger(mnuaccounts, [this] { Seat::openAccounts(this); });
  onTrigger(mnupassword, [this] { Seat::openChangePassword(this); });
  onTrigger(mnulock, [] { Seat::lock(); });
  onTrigger(mnulogout, [this] { logOut(); });
  connect(Seat::notifier(), &Seat::Notifier::operatorChanged, this, &Frmmmpimain::applyRights);
  connect(Seat::notifier(), &Seat::Notifier::loginRequired, this, &Frmmmpimain::logOut, Qt::QueuedConnection);
  applyRights();
  onClick(Command6, [this] { exitAtOnce(); });
  onTrigger(mnuexit, [this] { exitFromMenu(); });
}

void Frmmmpimain::applyRights() {
  using Accounts::Right;
  const Accounts::Role role = Accounts::current().role;
  const QList<std::pair<Right, QList<QObject*>>> gated{
      {Right::RunTest, {Command2, Command18, mnutest, mnupaper, mnusitting, mnuaccess}},
      {Right::ScoreTemplates, {Command4, taoban}},
      {Right::SeeRecords, {Command3, Command19, mnufind, mmpiname, mmpisex, mmpino, mmpiage, mnuseek}},
      {Right::ExportRecords, {output}},
      {Right::ImportRecords, {input}},
      {Right::BackupRestore, {backup, restore}},
      {Right::EditDataSet, {importdata, rescore, mnunotice, dbconnect}},
      {Right::Statistics, {yangb, exampl, groupwork}},
      {Right::ManageAccounts, {mnuaccounts}},
      {Right::ViewAudit, {audittrail}},
      {Right::DeleteRecords, {mnuretention}},
  };
  for (const auto& [right, controls] : gated) {
    const bool on = Accounts::allows(role, right);
    for (QObject* c : controls) {
      if (auto* a = qobject_cast<QAction*>(c)) a->setEnabled(on);
      if (auto* w = qobject_cast<QWidget*>(c)) w->setEnabled(on);
    }
  }
  const bool signedIn = Accounts::inUse() && !Accounts::current().name.isEmpty();
  mnupassword->setEnabled(signedIn);
  mnulock->setEnabled(signedIn);
  mnulogout->setEnabled(signedIn);
  const QString caption = Settings::text(Settings::Key::MainWindowCaption);
  setWindowTitle(signedIn
                     ? caption + QStringLiteral(" — %1（%2）").arg(Accounts::current().name, Accounts::roleName(role))
                     : caption);
}

void Frmmmpimain::logOut() {
  if (!Seat::logOutAndIn(this)) exitFromMenu();
}

void Frmmmpimain::exitAtOnce() {
  closeMusicDevice();
  QCoreApplication::exit(0);
}

void Frmmmpimain::exitFromMenu() {
  Timer1->stop();
  closeMusicDevice();
  mainWindowUnloading(this);
  QCoreApplication::exit(0);
}

void Frmmmpimain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  ApplyLayout(layout_, this);
  mainWindowResized(this);
}

void Frmmmpimain::closeEvent(QCloseEvent* event) {
  mainWindowUnloading(this);
  event->accept();
}
