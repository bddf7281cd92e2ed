// The notice between the instructions and the personal data, on real widgets: agreeing goes on,
// declining ends the test with nothing stored, a guardian is asked for a subject under fourteen and
// not otherwise, and paper entry begins only for a signed form.
#include "core/base/Clock.h"
#include "core/rights/NoticeEdit.h"
#include "core/session/CurrentTest.h"
#include "core/session/TestSession.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/session/Commands.h"
#include "gui/session/frmmmpi1.h"
#include "gui/session/frmmmpi3.h"
#include "gui/session/frmmmpi4.h"
#include "gui/session/frmmmpiConsent.h"
#include "gui/session/frmmmpiPaper.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTest>

namespace {
struct ConsentWindow : ::testing::Test {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  void SetUp() override { Clock::setToday(QDate(2027, 1, 3)); }
  void TearDown() override {
    for (QWidget* t : QApplication::topLevelWidgets()) t->close();
    processEvents();
    Clock::setToday(QDate());
  }

  // 开始测试 and the instructions acknowledged: the notice is up.
  frmmmpiConsent* toTheNotice() {
    StartTest();
    frmmmpi3* instructions = WindowRegistry::find<frmmmpi3>();
    EXPECT_TRUE(instructions);
    if (!instructions) return nullptr;
    QTest::mouseClick(instructions->Option1, Qt::LeftButton);
    QTest::mouseClick(instructions->Command1, Qt::LeftButton);
    processEvents();
    return WindowRegistry::find<frmmmpiConsent>();
  }

  static void fill(frmmmpi4* w, const QString& age) {
    const QString texts[6] = {QStringLiteral("小明"), age,
                              QStringLiteral("学生"), QStringLiteral("汉"),
                              w->Text1[4]->text(),    QStringLiteral("北京市")};
    for (int i = 0; i < 6; ++i) w->Text1[i]->setText(texts[i]);
    w->Combo1[0]->setCurrentIndex(0);
    w->Combo1[1]->setEditText(QStringLiteral("小学"));
    w->Combo1[2]->setEditText(QStringLiteral("学校"));
  }
};
}  // namespace

TEST_F(ConsentWindow, DecliningEndsTheTestWithNothingKept) {
  frmmmpiConsent* w = toTheNotice();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Text1->toPlainText(), Consent::noticeText());
  EXPECT_TRUE(w->Text1->isReadOnly());

  dialogs.confirmAnswers = {false};  // asked, and thought better of
  QTest::mouseClick(w->Command2, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpiConsent>(), w);

  dialogs.confirmAnswers = {true};
  QTest::keyClick(w, Qt::Key_Escape);  // Esc declines too, after the same question
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpiConsent>(), nullptr);
  EXPECT_EQ(WindowRegistry::find<frmmmpi4>(), nullptr);
  EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), nullptr);
  EXPECT_FALSE(CurrentTest().consent.given());
  EXPECT_FALSE(TestSession::unfinished());
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM \"user\"")) && q.next());
  EXPECT_EQ(q.value(0).toInt(), 0);
}

TEST_F(ConsentWindow, AGuardianIsAskedForUnderFourteenOnly) {
  struct Case {
    const char* age;
    bool guardianOnNotice;  // the operator ticked 由监护人同意 on the notice
    bool asked;
  };
  for (const Case& c :
       {Case{"12", false, true}, Case{"12岁", true, false}, Case{"14", false, false}, Case{"35", false, false}}) {
    SCOPED_TRACE(c.age);
    dialogs.calls.clear();
    frmmmpiConsent* w = toTheNotice();
    ASSERT_TRUE(w);
    if (c.guardianOnNotice) {
      QTest::mouseClick(w->Check1, Qt::LeftButton);
      EXPECT_TRUE(w->Text2[0]->isEnabled());
      QTest::mouseClick(w->Command1, Qt::LeftButton);  // the guardian's particulars are wanted
      ASSERT_EQ(dialogs.messages().size(), 1);
      EXPECT_EQ(WindowRegistry::find<frmmmpiConsent>(), w);
      dialogs.calls.clear();
      w->Text2[0]->setText(QStringLiteral("王芳"));
      w->Text2[1]->setText(QStringLiteral("母亲"));
    }
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    processEvents();
    frmmmpi4* data = WindowRegistry::find<frmmmpi4>();
    ASSERT_TRUE(data);
    fill(data, QString::fromUtf8(c.age));
    dialogs.inputAnswers = {QStringLiteral("李强"), QStringLiteral("父亲")};
    QTest::mouseClick(data->Command1[0], Qt::LeftButton);
    processEvents();
    int inputs = 0;
    for (const auto& call : dialogs.calls) inputs += call.kind == QLatin1String("input");
    EXPECT_EQ(inputs, c.asked ? 2 : 0);
    ASSERT_TRUE(WindowRegistry::find<frmmmpi1>());
    const Consent::Agreement& a = CurrentTest().consent;
    EXPECT_TRUE(a.given());
    if (c.asked) {
      EXPECT_EQ(a.way, Consent::Way::Guardian);
      EXPECT_EQ(a.guardianName, QStringLiteral("李强"));
      EXPECT_EQ(a.guardianRelation, QStringLiteral("父亲"));
    } else if (c.guardianOnNotice) {
      EXPECT_EQ(a.way, Consent::Way::Guardian);
      EXPECT_EQ(a.guardianName, QStringLiteral("王芳"));
    } else {
      EXPECT_EQ(a.way, Consent::Way::Subject);
    }
    dialogs.inputAnswers.clear();
    for (QWidget* t : QApplication::topLevelWidgets()) t->close();
    processEvents();
  }
}

// The administrator saves a new notice while a subject is reading the old one: the agreement names
// the text that subject read, also once the personal-data window adds the guardian.
TEST_F(ConsentWindow, TheAgreementNamesTheTextShownWhenTheNoticeChangesMeanwhile) {
  const Consent::Notice shown = Consent::notice();
  frmmmpiConsent* w = toTheNotice();
  ASSERT_TRUE(w);
  ASSERT_TRUE(NoticeEdit::save(QStringLiteral("改过的告知书")));
  ASSERT_EQ(Consent::noticeVersion(), shown.version + 1);
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(CurrentTest().consent.noticeVersion, shown.version);
  EXPECT_EQ(CurrentTest().consent.noticeDigest, Consent::digest(shown.text));
  frmmmpi4* data = WindowRegistry::find<frmmmpi4>();
  ASSERT_TRUE(data);
  fill(data, QStringLiteral("11"));
  dialogs.inputAnswers = {QStringLiteral("李强"), QStringLiteral("父亲")};
  QTest::mouseClick(data->Command1[0], Qt::LeftButton);
  processEvents();
  const Consent::Agreement& a = CurrentTest().consent;
  EXPECT_EQ(a.way, Consent::Way::Guardian);
  EXPECT_EQ(a.noticeVersion, shown.version);
  EXPECT_EQ(a.noticeDigest, Consent::digest(shown.text));
}

TEST_F(ConsentWindow, CancellingTheGuardianKeepsThePersonalData) {
  frmmmpiConsent* w = toTheNotice();
  ASSERT_TRUE(w);
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  frmmmpi4* data = WindowRegistry::find<frmmmpi4>();
  ASSERT_TRUE(data);
  fill(data, QStringLiteral("9"));
  dialogs.inputAnswers = {std::nullopt};
  QTest::mouseClick(data->Command1[0], Qt::LeftButton);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi4>(), data);
  EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), nullptr);
  EXPECT_EQ(CurrentTest().consent.way, Consent::Way::Subject);
}

TEST_F(ConsentWindow, PaperEntryBeginsOnlyForASignedForm) {
  dialogs.confirmAnswers = {false};
  openPaperEntry();
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi4>(), nullptr);
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("知情同意书")));

  dialogs.confirmAnswers = {true};
  openPaperEntry();
  processEvents();
  ASSERT_TRUE(WindowRegistry::find<frmmmpi4>());
  EXPECT_EQ(CurrentTest().consent.way, Consent::Way::Paper);
}
