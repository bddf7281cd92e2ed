// The retention windows on real widgets: the policy set from the keyboard by an administrator and
// refused to others; the records past it listed at the start, left as they are when the
// administrator puts it off (and listed again), processed only when confirmed (twice for deletion).
#include "core/accounts/Operator.h"
#include "core/base/Clock.h"
#include "core/rights/Retention.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/records/frmmmpiRetention.h"
#include "gui/records/frmmmpiRetentionDue.h"
#include "support/SubjectFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>

using Retention::Action;

namespace {
QString nameOf(qint64 id) {
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  q.prepare(QStringLiteral("SELECT \"姓名\" FROM \"user\" WHERE \"ID\" = ?"));
  q.addBindValue(id);
  if (!q.exec() || !q.next()) return QStringLiteral("(none)");
  return q.value(0).toString();
}

class RetentionWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::setToday({2026, 6, 1});
    old_ = storeSubject(QStringLiteral("林旧"), QStringLiteral("男"), QStringLiteral("33"),
                        QStringLiteral("2020.05.31"), QStringLiteral("厦门市"));
    recent_ = storeSubject(QStringLiteral("林新"), QStringLiteral("女"), QStringLiteral("33"),
                           QStringLiteral("2021.06.01"), QStringLiteral("厦门市"));
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    processEvents();
    Retention::setPolicy({});
    Accounts::setCurrent({});
    Accounts::setInUse(false);
    Clock::setToday({});
  }
  // The start's offer; then_ is true once the window has closed (or none was shown). The flag is
  // the fixture's: a window left open is closed by TearDown, after the test's own variables are gone.
  frmmmpiRetentionDue* offer() {
    then_ = false;
    OfferRetention(nullptr, [this] { then_ = true; });
    processEvents();
    auto* w = WindowRegistry::find<frmmmpiRetentionDue>();
    if (w) {
      w->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    }
    return w;
  }
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  qint64 old_ = 0, recent_ = 0;
  bool then_ = false;
};
}  // namespace

TEST_F(RetentionWindows, PuttingItOffLeavesTheRecordsAndTheyAreListedAgain) {
  Retention::setPolicy({5, Action::Delete});
  frmmmpiRetentionDue* w = offer();
  ASSERT_TRUE(w);
  EXPECT_FALSE(then_) << "the resume question waits for this window";
  ASSERT_EQ(w->Grid1->rowCount(), 1);
  EXPECT_EQ(w->Grid1->item(0, 0)->text(), QString::number(old_));
  EXPECT_EQ(w->Grid1->item(0, 1)->text(), QStringLiteral("2020.05.31"));
  EXPECT_EQ(w->Grid1->item(0, 2)->text(), QStringLiteral("林旧"));
  EXPECT_EQ(w->Grid1->item(0, 3)->text(), QStringLiteral("男"));
  // Enter puts it off: nothing is lost by that.
  QTest::keyClick(w->Grid1, Qt::Key_Return);
  processEvents();
  EXPECT_TRUE(then_);
  EXPECT_FALSE(WindowRegistry::find<frmmmpiRetentionDue>());
  EXPECT_EQ(nameOf(old_), QStringLiteral("林旧"));
  EXPECT_TRUE(dialogs.calls.isEmpty());

  w = offer();
  ASSERT_TRUE(w) << "listed again at the next start";
  // Deleting is asked twice; a 否 at the second question keeps them.
  dialogs.confirmAnswers = {true, false};
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(dialogs.calls.size(), 2);
  EXPECT_EQ(nameOf(old_), QStringLiteral("林旧"));
  dialogs.clear();
  dialogs.confirmAnswers = {true, true};
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(nameOf(old_), QStringLiteral("(none)"));
  EXPECT_EQ(nameOf(recent_), QStringLiteral("林新"));
  ASSERT_FALSE(dialogs.messages().isEmpty());
  EXPECT_TRUE(dialogs.messages().last().contains(QStringLiteral("已删除"))) << dialogs.messages().last().toStdString();
  EXPECT_TRUE(then_);
  EXPECT_FALSE(offer()) << "nothing left past the policy";
  EXPECT_TRUE(then_);
}

TEST_F(RetentionWindows, ConfirmedRecordsAreKeptPseudonymised) {
  Retention::setPolicy({5, Action::Pseudonymise});
  frmmmpiRetentionDue* w = offer();
  ASSERT_TRUE(w);
  dialogs.confirmAnswers = {true};
  // Tab to the button, Enter presses it.
  w->Grid1->setFocus();
  QTest::keyClick(w->Grid1, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), w->Command1);
  QTest::keyClick(w->Command1, Qt::Key_Return);
  processEvents();
  EXPECT_EQ(dialogs.calls.size(), 2) << "one question, then what was done";
  EXPECT_EQ(nameOf(old_), Retention::kPseudonym);
  EXPECT_EQ(nameOf(recent_), QStringLiteral("林新"));
  EXPECT_TRUE(then_);
  EXPECT_FALSE(offer()) << "a pseudonymised record is not listed again";
}

TEST_F(RetentionWindows, OnlyAnAdministratorSetsThePolicyOrSeesTheList) {
  Retention::setPolicy({5, Action::Delete});
  Accounts::setInUse(true);
  for (Accounts::Role role : {Accounts::Role::Counsellor, Accounts::Role::Clerk}) {
    SCOPED_TRACE(Accounts::roleName(role).toStdString());
    Accounts::setCurrent({QStringLiteral("someone"), role});
    EXPECT_FALSE(offer());
    EXPECT_TRUE(then_) << "the start goes on";
    dialogs.clear();
    openRetentionPolicy(nullptr);
    processEvents();
    EXPECT_FALSE(WindowRegistry::find<frmmmpiRetention>());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages().first().contains(QStringLiteral("无权删除档案")))
        << dialogs.messages().first().toStdString();
  }
  Accounts::setCurrent({QStringLiteral("admin"), Accounts::Role::Administrator});
  EXPECT_TRUE(offer());
}

TEST_F(RetentionWindows, ThePolicyIsSetFromTheKeyboardAndTakesEffectAtOnce) {
  openRetentionPolicy(nullptr);
  processEvents();
  auto* w = WindowRegistry::find<frmmmpiRetention>();
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->Check1->isChecked()) << "no policy until one is set";
  EXPECT_FALSE(w->Text1->isEnabled());
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  w->Check1->setFocus();
  QTest::keyClick(w->Check1, Qt::Key_Space);
  EXPECT_TRUE(w->Text1->isEnabled());
  QTest::keyClick(w->Check1, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), w->Text1);
  w->Text1->selectAll();
  QTest::keyClicks(w->Text1, QStringLiteral("6"));
  QTest::keyClick(w->Text1, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), w->Option1[0]);
  QTest::keyClick(w->Option1[0], Qt::Key_Space);
  EXPECT_TRUE(w->Option1[0]->isChecked());
  EXPECT_TRUE(w->Label1->text().contains(QStringLiteral("删除")));
  // Esc leaves the policy as it was.
  QTest::keyClick(w->Text1, Qt::Key_Escape);
  processEvents();
  EXPECT_FALSE(Retention::policy().on());

  openRetentionPolicy(nullptr);
  processEvents();
  w = WindowRegistry::find<frmmmpiRetention>();
  ASSERT_TRUE(w);
  w->Check1->setChecked(true);
  w->Text1->setValue(6);
  w->Option1[0]->setChecked(true);
  QTest::keyClick(w->Text1, Qt::Key_Return);
  processEvents();
  EXPECT_FALSE(WindowRegistry::find<frmmmpiRetention>());
  EXPECT_EQ(Retention::policy().years, 6);
  EXPECT_EQ(Retention::policy().action, Action::Delete);
  // Saved, the records past it are listed straight away.
  auto* due = WindowRegistry::find<frmmmpiRetentionDue>();
  ASSERT_TRUE(due);
  ASSERT_EQ(due->Grid1->rowCount(), 1) << "tested six years and a day ago";
  EXPECT_EQ(due->Grid1->item(0, 0)->text(), QString::number(old_));
}

// Each choice's explanation is shown whole, however many lines it takes.
TEST_F(RetentionWindows, TheExplanationOfEachChoiceIsShownWhole) {
  openRetentionPolicy(nullptr);
  processEvents();
  auto* w = WindowRegistry::find<frmmmpiRetention>();
  ASSERT_TRUE(w);
  const auto whole = [&](const char* choice) {
    processEvents();
    const QLabel* l = w->Label1;
    EXPECT_GE(l->height(), l->heightForWidth(l->width())) << choice;
    EXPECT_LE(l->geometry().bottom(), w->Command1->geometry().top()) << choice;
  };
  whole("none");
  w->Check1->setChecked(true);
  w->Option1[1]->setChecked(true);
  whole("pseudonymise");
  w->Option1[0]->setChecked(true);
  whole("delete");
  w->close();
  processEvents();
}
