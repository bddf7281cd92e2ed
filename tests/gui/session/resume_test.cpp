// A test cut off mid-way is offered again at start-up, with its subject and answers, before anything is emptied.
#include "gui/kit/WindowRegistry.h"
#include "support/TestSupport.h"
#include "gui/session/Commands.h"
#include "core/session/CurrentTest.h"
#include "core/session/TestSession.h"
#include "gui/session/frmmmpi1.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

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
  ScriptedDialogs dialogs;
  startAndAnswerThree();
  dialogs.confirmAnswers = {true};
  OfferResume(nullptr);
  ASSERT_EQ(dialogs.calls.size(), 1);
  EXPECT_TRUE(dialogs.calls[0].text.contains(QStringLiteral("孙五")));
  EXPECT_EQ(dialogs.calls[0].title, QStringLiteral("继续上次未完成的测试"));
  frmmmpi1* w = WindowRegistry::find<frmmmpi1>();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Label1[2]->text().contains(QLatin1Char('4'))) << w->Label1[2]->text().toStdString();
  EXPECT_EQ(CurrentTest().name, QStringLiteral("孙五"));
  EXPECT_EQ(TestSession::firstUnanswered(), 4);    // the three answers were kept
  QTest::mouseClick(w->Command6, Qt::LeftButton);  // 退  出 gives the test up
  processEvents();
  EXPECT_FALSE(TestSession::unfinished());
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
