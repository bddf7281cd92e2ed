// Reading the items aloud in the item window, through a recording speech engine.
#include "core/base/AccessSettings.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "gui/kit/Speech.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/session/Commands.h"
#include "gui/session/frmmmpi1.h"
#include "gui/session/frmmmpiAccess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSqlQuery>
#include <QTest>

namespace {
struct ReadAloud : ::testing::Test {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  Speech::Recorder speech;
  void SetUp() override {
    QSettings().clear();
    Speech::install(&speech);
  }
  void TearDown() override {
    for (QWidget* t : QApplication::topLevelWidgets()) t->close();
    processEvents();
    Speech::install(nullptr);
    QSettings().clear();
  }
  static frmmmpi1* open() {
    openItemWindow();
    frmmmpi1* w = WindowRegistry::find<frmmmpi1>();
    if (!w) return nullptr;
    QApplication::setActiveWindow(w);
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    return w;
  }
  static void type(char c) { QTest::keyClick(QApplication::focusWidget(), c); }
  // The item's text as the data set holds it.
  static QString question(int id) {
    QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
    q.prepare(QStringLiteral("SELECT \"Question\" FROM \"Achievement\" WHERE \"ID\" = ?"));
    q.addBindValue(id);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
  }
};
}  // namespace

TEST_F(ReadAloud, TheButtonAndTheKey3ReadTheItemShownAndAnsweringGoesOn) {
  frmmmpi1* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Command7->isEnabled());
  EXPECT_TRUE(w->Command7->toolTip().contains(QStringLiteral("键 3")));
  EXPECT_TRUE(speech.said.isEmpty());  // nothing is read unless asked

  w->Command2->setFocus();
  type('3');
  ASSERT_EQ(speech.said, QStringList{question(1)});
  EXPECT_EQ(w->Label1[2]->text(), QStringLiteral("1"));  // reading is no answer
  EXPECT_EQ(QApplication::focusWidget(), w->Command2);
  EXPECT_EQ(answersOnDisk(), QByteArray(399, '0'));

  // The keys answer at once while the engine is still reading.
  type('1');
  EXPECT_EQ(w->Label1[2]->text(), QStringLiteral("2"));
  QTest::mouseClick(w->Command7, Qt::LeftButton);
  EXPECT_EQ(speech.said, (QStringList{question(1), question(2)}));
  EXPECT_EQ(speech.lastVolume, 80);  // the defaults of the settings
  EXPECT_EQ(speech.lastRate, -2);
}

TEST_F(ReadAloud, EveryItemIsReadAsItIsShownWithTheChosenVoice) {
  {
    frmmmpiAccess settings;
    ASSERT_EQ(settings.Combo1->count(), 2);  // the default and the engine's one voice
    QTest::mouseClick(settings.Check1, Qt::LeftButton);
    settings.Combo1->setCurrentIndex(1);
    settings.Slider1->setValue(4);
    settings.Slider2->setValue(55);
    QTest::mouseClick(settings.Command1, Qt::LeftButton);
  }
  EXPECT_TRUE(AccessSettings::readEveryItem());
  frmmmpi1* w = open();
  ASSERT_NE(w, nullptr);
  w->Command1->setFocus();
  type('1');
  type('2');
  w->Command3->click();  // 上一题 reads the item shown again
  EXPECT_EQ(speech.said, (QStringList{question(1), question(2), question(3), question(2)}));
  EXPECT_EQ(speech.lastVoice, QStringLiteral("普通话"));
  EXPECT_EQ(speech.lastRate, 4);
  EXPECT_EQ(speech.lastVolume, 55);
}

TEST_F(ReadAloud, WithoutAnEngineOrAChineseVoiceTheButtonSaysWhy) {
  const struct {
    Speech::Engine* engine;
    QString reason;
  } cases[] = {
      {nullptr, QStringLiteral("本机没有可用的语音引擎，不能朗读题目。")},
      {&speech, QStringLiteral("语音引擎中没有中文（普通话）语音，请安装 espeak-ng 的普通话语音。")},
  };
  speech.reason = cases[1].reason;
  for (const auto& c : cases) {
    Speech::install(c.engine);
    frmmmpi1* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->Command7->isEnabled());
    EXPECT_EQ(w->Command7->toolTip(), c.reason);
    type('3');
    EXPECT_EQ(w->Label1[2]->text(), QStringLiteral("1"));
    type('1');  // the answer keys are untouched
    EXPECT_EQ(w->Label1[2]->text(), QStringLiteral("2"));
    w->close();
    processEvents();

    frmmmpiAccess settings;
    EXPECT_FALSE(settings.Check1->isEnabled());
    EXPECT_FALSE(settings.Command3->isEnabled());
    EXPECT_EQ(settings.Label1->text(), c.reason);
  }
  EXPECT_TRUE(speech.said.isEmpty());
}

TEST_F(ReadAloud, AFaultWhileReadingDisablesReadingInBothWindowsAndSaysWhy) {
  // A fault the engine reports while reading reaches both windows at once.
  frmmmpi1* w = open();
  ASSERT_NE(w, nullptr);
  frmmmpiAccess settings;
  ASSERT_TRUE(w->Command7->isEnabled());
  ASSERT_TRUE(settings.Command3->isEnabled());
  QTest::mouseClick(settings.Command3, Qt::LeftButton);
  ASSERT_EQ(speech.said.size(), 1);
  const QString why = QStringLiteral("朗读听不到：语音引擎报告故障（Opening audio failed）。");
  speech.fail(why);
  EXPECT_FALSE(settings.Command3->isEnabled());
  EXPECT_TRUE(settings.Label1->isVisibleTo(&settings));
  EXPECT_EQ(settings.Label1->text(), why);
  EXPECT_FALSE(w->Command7->isEnabled());
  EXPECT_EQ(w->Command7->toolTip(), why);
  type('3');
  EXPECT_EQ(speech.said.size(), 1) << "nothing more is sent to an engine that cannot be heard";
}
