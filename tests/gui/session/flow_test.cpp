// The test chain on real widgets: StartTest, the instructions, the personal data, the item window.
#include "core/base/Clock.h"
#include "gui/kit/WindowRegistry.h"
#include "support/TestSupport.h"
#include "gui/session/Commands.h"
#include "core/session/CurrentTest.h"
#include "gui/session/frmmmpi1.h"
#include "gui/session/frmmmpi3.h"
#include "gui/session/frmmmpi4.h"
#include "gui/session/frmmmpiConsent.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {
struct Flow : ::testing::Test {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  void SetUp() override { Clock::setToday(QDate(2003, 9, 5)); }
  void TearDown() override {
    WindowRegistry::close<frmmmpi1>();
    WindowRegistry::close<frmmmpi4>();
    WindowRegistry::close<frmmmpi3>();
    processEvents();
    Clock::setToday(QDate());
  }

  frmmmpi4* openPersonalData() {
    frmmmpi4* w = WindowRegistry::open<frmmmpi4>();
    QApplication::setActiveWindow(w);
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    return w;
  }
  static void fill(frmmmpi4* w) {
    const QString texts[6] = {QStringLiteral("李四"), QStringLiteral("31岁"), QStringLiteral("工程师"),
                              QStringLiteral("回"),   w->Text1[4]->text(),    QStringLiteral("上海市徐汇区")};
    for (int i = 0; i < 6; ++i) w->Text1[i]->setText(texts[i]);
    w->Combo1[0]->setCurrentIndex(1);
    w->Combo1[1]->setEditText(QStringLiteral("硕士"));
    w->Combo1[2]->setEditText(QStringLiteral("门诊"));
  }
};
}  // namespace

TEST_F(Flow, InstructionsAllowGoingOnOnlyOnceAcknowledged) {
  StartTest();
  frmmmpi3* w = WindowRegistry::find<frmmmpi3>();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("明尼苏达多相人格测定（MMPI）测试须知"));
  EXPECT_EQ(w->Frame1->title(), QStringLiteral("测 试 须 知"));
  EXPECT_TRUE(w->Label1->text().contains(QStringLiteral("请按照自己的真实情况选择\"是\"或\"否\"，")));
  EXPECT_EQ(w->Command1->text(), QStringLiteral("确  定"));
  EXPECT_FALSE(w->Option1->isChecked());
  EXPECT_FALSE(w->Command1->isEnabled());
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  EXPECT_EQ(WindowRegistry::find<frmmmpi4>(), nullptr);

  QTest::mouseClick(w->Option1, Qt::LeftButton);
  EXPECT_TRUE(w->Command1->isEnabled());
  QTest::mouseClick(w->Option1, Qt::LeftButton);
  EXPECT_TRUE(w->Command1->isEnabled());

  QTest::mouseClick(w->Command2, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi3>(), nullptr);
  EXPECT_EQ(WindowRegistry::find<frmmmpi4>(), nullptr);

  StartTest();  // opened afresh: not acknowledged yet
  ASSERT_TRUE(WindowRegistry::find<frmmmpi3>());
  EXPECT_FALSE(WindowRegistry::find<frmmmpi3>()->Command1->isEnabled());
}

TEST_F(Flow, ChainFromStartTestToTheItemWindow) {
  CurrentTest().address = QStringLiteral("旧地址");
  StartTest();
  EXPECT_EQ(CurrentTest().address, QString());
  frmmmpi3* instructions = WindowRegistry::find<frmmmpi3>();
  ASSERT_TRUE(instructions);
  QTest::mouseClick(instructions->Option1, Qt::LeftButton);
  QTest::mouseClick(instructions->Command1, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi3>(), nullptr);
  frmmmpiConsent* consent = WindowRegistry::find<frmmmpiConsent>();
  ASSERT_TRUE(consent);
  QTest::mouseClick(consent->Command1, Qt::LeftButton);  // 同  意
  processEvents();

  frmmmpi4* data = WindowRegistry::find<frmmmpi4>();
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->isVisible());
  EXPECT_EQ(data->Text1[4]->text(), QStringLiteral("2003.09.05"));
  fill(data);
  QTest::mouseClick(data->Command1[0], Qt::LeftButton);
  processEvents();

  EXPECT_EQ(WindowRegistry::find<frmmmpi4>(), nullptr);
  ASSERT_TRUE(WindowRegistry::find<frmmmpi1>());
  EXPECT_TRUE(WindowRegistry::find<frmmmpi1>()->isVisible());
  EXPECT_TRUE(dialogs.messages().isEmpty());
  const CurrentTestRecord& t = CurrentTest();
  EXPECT_EQ(t.name, QStringLiteral("李四"));
  EXPECT_EQ(t.sex, QStringLiteral("女"));
  EXPECT_EQ(t.age, QStringLiteral("31"));
  EXPECT_EQ(t.education, QStringLiteral("硕士"));
  EXPECT_EQ(t.occupation, QStringLiteral("工程师"));
  EXPECT_EQ(t.nation, QStringLiteral("回"));
  EXPECT_EQ(t.test_date, QStringLiteral("2003.09.05"));
  EXPECT_EQ(t.source, QStringLiteral("门诊"));
  EXPECT_EQ(t.address, QStringLiteral("上海市徐汇区"));
}

TEST_F(Flow, PersonalDataWindowOpensWithItsListsAndToday) {
  frmmmpi4* w = openPersonalData();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("明尼苏达多相人格测定（MMPI）个人资料"));
  EXPECT_EQ(w->Label1->text(), QStringLiteral("请正确输入你的个人资料"));
  for (int i : {0, 1, 2, 3, 5}) EXPECT_EQ(w->Text1[i]->text(), QString()) << i;
  EXPECT_EQ(w->Text1[4]->text(), QStringLiteral("2003.09.05"));
  EXPECT_FALSE(w->Combo1[0]->isEditable());
  EXPECT_EQ(w->Combo1[0]->currentText(), QString());
  EXPECT_EQ(w->Combo1[0]->count(), 2);
  EXPECT_EQ(w->Combo1[0]->itemText(0), QStringLiteral("男"));
  EXPECT_EQ(w->Combo1[0]->itemText(1), QStringLiteral("女"));
  EXPECT_TRUE(w->Combo1[1]->isEditable());
  EXPECT_EQ(w->Combo1[1]->count(), 8);
  EXPECT_EQ(w->Combo1[1]->itemText(7), QStringLiteral("博士"));
  EXPECT_EQ(w->Combo1[1]->currentText(), QString());
  EXPECT_EQ(w->Combo1[2]->count(), 5);
  EXPECT_EQ(w->Combo1[2]->itemText(4), QStringLiteral("其它"));
  EXPECT_EQ(w->Combo1[2]->currentText(), QString());
  EXPECT_EQ(w->Command1[1]->text(), QStringLiteral("清  除"));
  EXPECT_EQ(w->Text1[5]->geometry(), twipsRect(1680, 3240, 3735, 375));
  EXPECT_EQ(w->Command1[2]->geometry(), twipsRect(3840, 3960, 975, 375));
  // A fixed border and no maximise button.
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(w->minimumSize(), w->maximumSize());
}

TEST_F(Flow, AnEmptyFieldIsRefusedNamingIt) {
  frmmmpi4* w = openPersonalData();
  fill(w);
  w->Combo1[0]->setCurrentIndex(-1);  // no sex chosen
  CurrentTest().name = QStringLiteral("不变");
  QTest::mouseClick(w->Command1[0], Qt::LeftButton);
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("请把资料填全！“性别”还没有填写。")});
  EXPECT_EQ(CurrentTest().name, QStringLiteral("不变"));
  EXPECT_EQ(WindowRegistry::find<frmmmpi4>(), w);
  EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), nullptr);

  dialogs.clear();
  w->Combo1[0]->setCurrentIndex(0);
  w->Text1[4]->clear();
  QTest::mouseClick(w->Command1[0], Qt::LeftButton);
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("请把资料填全！“测试日期”还没有填写。")});

  dialogs.clear();
  w->Text1[4]->setText(QStringLiteral("2003.09.05"));
  w->Combo1[2]->setEditText(QString());
  QTest::mouseClick(w->Command1[0], Qt::LeftButton);
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("请把资料填全！“来源”还没有填写。")});
  EXPECT_EQ(CurrentTest().name, QStringLiteral("不变"));
}

TEST_F(Flow, AControlCharacterIsRefusedNamingTheField) {
  frmmmpi4* w = openPersonalData();
  fill(w);
  w->Text1[0]->setText(QStringLiteral("a") + QChar(0) + QString(10000, QLatin1Char('x')));
  CurrentTest().name = QStringLiteral("不变");
  QTest::mouseClick(w->Command1[0], Qt::LeftButton);
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].startsWith(QStringLiteral("“姓名”中有控制字符")))
      << dialogs.messages()[0].toStdString();
  EXPECT_EQ(CurrentTest().name, QStringLiteral("不变"));
  EXPECT_EQ(WindowRegistry::find<frmmmpi4>(), w);
  EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), nullptr);
}

// A box of blanks only would be stored empty: it is refused as an empty one is. A list's typed text
// is taken as typed.
TEST_F(Flow, BlankOnlyBoxesAreRefusedAsEmpty) {
  frmmmpi4* w = openPersonalData();
  fill(w);
  w->Text1[0]->setText(QStringLiteral("   "));
  CurrentTest().name = QStringLiteral("不变");
  QTest::mouseClick(w->Command1[0], Qt::LeftButton);
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("请把资料填全！“姓名”还没有填写。")});
  EXPECT_EQ(CurrentTest().name, QStringLiteral("不变"));
  EXPECT_EQ(WindowRegistry::find<frmmmpi4>(), w);

  dialogs.clear();
  fill(w);
  w->Combo1[1]->setEditText(QStringLiteral(" 研究生 "));
  QTest::mouseClick(w->Command1[0], Qt::LeftButton);
  processEvents();
  EXPECT_TRUE(dialogs.messages().isEmpty());
  EXPECT_EQ(CurrentTest().education, QStringLiteral(" 研究生 "));
  EXPECT_EQ(WindowRegistry::find<frmmmpi4>(), nullptr);
}

// What saving would refuse is refused here, while the subject can still correct it, naming the field.
TEST_F(Flow, WhatSavingWouldRefuseIsRefusedNamingTheField) {
  frmmmpi4* w = openPersonalData();
  const struct {
    int box;
    QString text;
    const char* says;
  } cases[] = {
      {0, QString(60, QChar(0x738B)), "姓名太长：最多 50 个字，这里有 60 个。"},
      {1, QStringLiteral("200"), "年龄应是 1 到 120 之间的数字（岁），这里是“200”。"},
      {1, QStringLiteral("abc"), "年龄应是 1 到 120 之间的数字（岁），这里是“abc”。"},
      {4, QStringLiteral("2003.02.30"), "测试日期不是日期：“2003.02.30”"},
  };
  CurrentTest().name = QStringLiteral("不变");
  for (const auto& c : cases) {
    dialogs.clear();
    fill(w);
    w->Text1[c.box]->setText(c.text);
    QTest::mouseClick(w->Command1[0], Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1) << c.says;
    EXPECT_TRUE(dialogs.messages()[0].startsWith(QString::fromUtf8(c.says))) << dialogs.messages()[0].toStdString();
    EXPECT_EQ(CurrentTest().name, QStringLiteral("不变"));
    EXPECT_EQ(WindowRegistry::find<frmmmpi4>(), w);
    EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), nullptr);
  }
}

TEST_F(Flow, ClearKeepsTheSexAndPutsTodayBack) {
  frmmmpi4* w = openPersonalData();
  fill(w);
  w->Text1[4]->setText(QStringLiteral("1999.01.01"));
  Clock::setToday(QDate(2004, 2, 29));
  w->Command1[1]->setFocus();
  QTest::keyClick(w->Command1[1], Qt::Key_Space);
  EXPECT_EQ(QApplication::focusWidget(), w->Text1[0]);  // filled in again from the name
  for (int i : {0, 1, 2, 3, 5}) EXPECT_EQ(w->Text1[i]->text(), QString()) << i;
  EXPECT_EQ(w->Text1[4]->text(), QStringLiteral("2004.02.29"));
  EXPECT_EQ(w->Combo1[0]->currentText(), QStringLiteral("女"));
  EXPECT_EQ(w->Combo1[1]->currentText(), QString());
  EXPECT_EQ(w->Combo1[2]->currentText(), QString());
  EXPECT_EQ(w->Combo1[1]->count(), 8);
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(Flow, ExitReturnsToTheMainWindowWithoutStoring) {
  QWidget main;
  WindowRegistry::setMainWindow(&main);
  frmmmpi4* w = openPersonalData();
  fill(w);
  CurrentTest().name = QStringLiteral("不变");
  QTest::mouseClick(w->Command1[2], Qt::LeftButton);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi4>(), nullptr);
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(CurrentTest().name, QStringLiteral("不变"));
  WindowRegistry::setMainWindow(nullptr);
}

TEST_F(Flow, KeyboardGoesRowByRowAndEnterAccepts) {
  frmmmpi4* w = openPersonalData();
  EXPECT_EQ(QApplication::focusWidget(), w->Text1[0]);
  QWidget* const expected[] = {w->Combo1[0], w->Text1[1], w->Combo1[1],   w->Text1[2],    w->Text1[3],   w->Text1[4],
                               w->Combo1[2], w->Text1[5], w->Command1[0], w->Command1[1], w->Command1[2]};
  for (QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* f = QApplication::focusWidget();
    EXPECT_TRUE(f == next || f->focusProxy() == next || f->parentWidget() == next) << next->objectName().toStdString();
  }

  fill(w);
  w->Combo1[0]->setCurrentIndex(-1);
  w->Combo1[0]->setFocus();
  QTest::keyClick(w->Combo1[0], Qt::Key_Down);  // the sex list is chosen from, not typed into
  EXPECT_EQ(w->Combo1[0]->currentText(), QStringLiteral("男"));
  QTest::keyClicks(w->Combo1[0], QStringLiteral("x"));
  EXPECT_EQ(w->Combo1[0]->count(), 2);

  w->Text1[1]->setFocus();
  w->Text1[1]->clear();
  QTest::keyClicks(w->Text1[1], QStringLiteral("40"));
  QTest::keyClick(w->Text1[1], Qt::Key_Return);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi4>(), nullptr);
  EXPECT_EQ(CurrentTest().age, QStringLiteral("40"));
  EXPECT_EQ(CurrentTest().sex, QStringLiteral("男"));
  EXPECT_TRUE(WindowRegistry::find<frmmmpi1>());
}

TEST_F(Flow, EnterInAnEditableListAcceptsToo) {
  frmmmpi4* w = openPersonalData();
  fill(w);
  w->Combo1[2]->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(w->Combo1[2]->count(), 5);  // the typed text is not added to the list
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi4>(), nullptr);
  EXPECT_EQ(CurrentTest().source, QStringLiteral("门诊"));
}
