// A test cut off mid-way is offered again at start-up, with its subject and answers, before anything is emptied.
#include "core/scoring/ScaleNames.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/report/frmmmpi6.h"
#include "support/TestSupport.h"
#include "core/session/CurrentTest.h"
#include "core/session/TestSession.h"
#include "gui/session/Commands.h"
#include "gui/session/frmmmpi1.h"
#include "gui/session/frmmmpi3.h"
#include "gui/session/frmmmpi4.h"
#include "gui/session/frmmmpiConsent.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>

namespace {
// Starts a test of this subject and answers the first three items.
void startAndAnswerThree() {
  CurrentTest().clearForNewTest();
  CurrentTest().name = QStringLiteral("孙五");
  CurrentTest().sex = QStringLiteral("男");
  openItemWindow();
  frmmmpi1* w = WindowRegistry::find<frmmmpi1>();
  ASSERT_NE(w, nullptr);
  for (QPushButton* b : {w->Command1, w->Command2, w->Command1}) QTest::mouseClick(b, Qt::LeftButton);
  // The program dies here: the window goes without "完  成" or "退  出".
  delete w;
  processEvents();
  CurrentTest().clearForNewTest();
}
}  // namespace

TEST(Resume, AcceptingGoesOnAtTheFirstUnansweredItem) {
  TestDataFolder folder;
  fillScaleNames();  // as the main window does when it loads
  ScriptedDialogs dialogs;
  startAndAnswerThree();
  dialogs.confirmAnswers = {true};
  OfferResume(nullptr);
  ASSERT_EQ(dialogs.calls.size(), 1);
  EXPECT_TRUE(dialogs.calls[0].text.contains(QStringLiteral("孙五")));
  EXPECT_EQ(dialogs.calls[0].title, QStringLiteral("继续上次未完成的测试"));
  EXPECT_TRUE(dialogs.calls[0].yesIsDefault);  // Enter keeps the answers; 否 must be chosen
  frmmmpi1* w = WindowRegistry::find<frmmmpi1>();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Label1[2]->text().contains(QLatin1Char('4'))) << w->Label1[2]->text().toStdString();
  EXPECT_EQ(CurrentTest().name, QStringLiteral("孙五"));
  EXPECT_EQ(TestSession::firstUnanswered(), 4);  // the three answers were kept
  w->Command1->click();
  w->Command5->click();  // 完  成: the test stays kept until its report stores it
  processEvents();
  frmmmpi6* report = WindowRegistry::find<frmmmpi6>();
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(TestSession::unfinished());
  {
    const char16_t* boxes1[6] = {u"某人", u"30", u"教师", u"汉", u"2024.05.06", u"沈阳"};
    for (int i = 0; i < 6; ++i) report->Text1[i]->setText(QString::fromUtf16(boxes1[i]));
    const char16_t* boxes2[3] = {u"男", u"大学", u"门诊"};
    for (int i = 0; i < 3; ++i) report->Text2[i]->setText(QString::fromUtf16(boxes2[i]));
  }
  report->Command1->click();
  EXPECT_FALSE(TestSession::unfinished());
  for (QWidget* t : QApplication::topLevelWidgets()) t->close();
  processEvents();
}

TEST(Resume, LeavingAnUnfinishedTestEitherWayKeepsItAndSaysSo) {
  const std::pair<const char*, std::function<void(frmmmpi1*)>> ways[] = {
      {"退  出", [](frmmmpi1* w) { QTest::mouseClick(w->Command6, Qt::LeftButton); }},
      {"title bar", [](frmmmpi1* w) { w->close(); }},
  };
  for (const auto& [way, leave] : ways) {
    SCOPED_TRACE(way);
    TestDataFolder folder;
    ScriptedDialogs dialogs;
    CurrentTest().clearForNewTest();
    CurrentTest().name = QStringLiteral("钱七");
    openItemWindow();
    frmmmpi1* w = WindowRegistry::find<frmmmpi1>();
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    leave(w);
    processEvents();
    EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), nullptr);
    EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("本次测试已保留，下次启动时可继续。")});
    ASSERT_TRUE(TestSession::unfinished());
    EXPECT_EQ(TestSession::unfinished()->name, QStringLiteral("钱七"));
    EXPECT_EQ(TestSession::firstUnanswered(), 2);
  }
}

// A test kept by 退出 is asked about when 开始测试 is chosen again in the same run, as at start-up,
// before a new subject's data could empty its answers: given up, the instructions open; taken up,
// the item window opens on its first unanswered item.
TEST(Resume, StartingAgainAfterLeavingAsksFirst) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  auto answerTwoAndLeave = [] {
    CurrentTest().clearForNewTest();
    CurrentTest().name = QStringLiteral("周八");
    CurrentTest().sex = QStringLiteral("女");
    openItemWindow();
    frmmmpi1* w = WindowRegistry::find<frmmmpi1>();
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    QTest::mouseClick(w->Command6, Qt::LeftButton);  // 退  出: kept
    processEvents();
    ASSERT_EQ(WindowRegistry::find<frmmmpi1>(), nullptr);
  };
  answerTwoAndLeave();
  dialogs.clear();
  dialogs.confirmAnswers = {false};
  StartTest();
  ASSERT_EQ(dialogs.calls.size(), 1);
  EXPECT_EQ(dialogs.calls[0].title, QStringLiteral("继续上次未完成的测试"));
  EXPECT_TRUE(dialogs.calls[0].text.contains(QStringLiteral("周八")));
  EXPECT_FALSE(TestSession::unfinished());  // given up, as the question said
  EXPECT_NE(WindowRegistry::find<frmmmpi3>(), nullptr);
  for (QWidget* t : QApplication::topLevelWidgets()) t->close();
  processEvents();

  answerTwoAndLeave();
  dialogs.clear();
  dialogs.confirmAnswers = {true};
  StartTest();
  ASSERT_EQ(dialogs.calls.size(), 1);
  EXPECT_EQ(WindowRegistry::find<frmmmpi3>(), nullptr);
  frmmmpi1* w = WindowRegistry::find<frmmmpi1>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Label1[2]->text(), QStringLiteral("3"));
  EXPECT_EQ(TestSession::firstUnanswered(), 3);  // the two answers kept
  EXPECT_EQ(CurrentTest().name, QStringLiteral("周八"));
  dialogs.clear();
  w->close();
  processEvents();
}

TEST(Resume, NewPersonalDataForTheOpenTestAreWhatIsKept) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  startAndAnswerThree();
  dialogs.confirmAnswers = {true};
  OfferResume(nullptr);
  frmmmpi1* w = WindowRegistry::find<frmmmpi1>();
  ASSERT_NE(w, nullptr);
  // 开始测试 again with the item window open: the new subject's data bring it to the front.
  StartTest();
  auto* instructions = WindowRegistry::find<frmmmpi3>();
  ASSERT_NE(instructions, nullptr);
  QTest::mouseClick(instructions->Option1, Qt::LeftButton);
  QTest::mouseClick(instructions->Command1, Qt::LeftButton);
  auto* consent = WindowRegistry::find<frmmmpiConsent>();
  ASSERT_NE(consent, nullptr);
  QTest::mouseClick(consent->Command1, Qt::LeftButton);
  auto* data = WindowRegistry::find<frmmmpi4>();
  ASSERT_NE(data, nullptr);
  const QString texts[6] = {QStringLiteral("周八"), QStringLiteral("40"),   QStringLiteral("教师"),
                            QStringLiteral("汉"),   data->Text1[4]->text(), QStringLiteral("北京")};
  for (int i = 0; i < 6; ++i) data->Text1[i]->setText(texts[i]);
  data->Combo1[0]->setCurrentIndex(1);
  data->Combo1[1]->setEditText(QStringLiteral("本科"));
  data->Combo1[2]->setEditText(QStringLiteral("咨询"));
  QTest::mouseClick(data->Command1[0], Qt::LeftButton);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), w);
  EXPECT_TRUE(dialogs.messages().isEmpty());
  // The program dies now: what is offered is the test as it went on.
  delete w;
  processEvents();
  const std::optional<CurrentTestRecord> kept = TestSession::unfinished();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->name, QStringLiteral("周八"));
  EXPECT_EQ(kept->sex, QStringLiteral("女"));
  EXPECT_EQ(kept->address, QStringLiteral("北京"));
  EXPECT_EQ(TestSession::firstUnanswered(), 4);
  for (QWidget* t : QApplication::topLevelWidgets()) t->close();
  processEvents();
}

TEST(Resume, DecliningForgetsTheTestAndNothingIsOfferedWithoutOne) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  OfferResume(nullptr);
  EXPECT_TRUE(dialogs.calls.isEmpty());
  startAndAnswerThree();
  dialogs.confirmAnswers = {false};
  OfferResume(nullptr);
  EXPECT_EQ(dialogs.calls.size(), 1);
  EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), nullptr);
  EXPECT_FALSE(TestSession::unfinished());
}
