// Template scoring: the checks in index order, rounding, the report's inputs, both windows and their keys.
#include "core/report/ReportView.h"
#include "gui/report/frmmmpi6.h"
#include "gui/scoring/Commands.h"
#include "core/scoring/TemplateScoring.h"
#include "gui/scoring/frmmmpi20.h"
#include "gui/scoring/frmmmpi21.h"
#include "core/base/Clock.h"
#include "gui/kit/WindowRegistry.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/TestSupport.h"
#include "core/session/CurrentTest.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

namespace {
QStringList filled(const QString& text = QStringLiteral("1")) { return QStringList(14, text); }

// Row k of both norm tables: female mean 15, sd 5; male mean 0, sd 1.
void setNorms(int k) {
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  for (const char* t : {"Tfen", "chTfen"})
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE \"%1\" SET m_female = 15, sd_female = 5, m_male = 0, sd_male = 1 "
                                      "WHERE rowid = (SELECT rowid FROM \"%1\" ORDER BY rowid LIMIT 1 OFFSET %2)")
                           .arg(QLatin1String(t))
                           .arg(k)));
}

// Keys reach a window's shortcuts only while it is the active window.
void activate(QWidget* w) {
  w->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(w));
}

void closeAll() {
  for (QWidget* w : QApplication::topLevelWidgets()) w->close();
  processEvents();
}
}  // namespace

TEST(TemplateScoring, ChecksInIndexOrder) {
  struct Case {
    QList<std::pair<int, QString>> boxes;  // changes to fourteen boxes holding "1"
    QString message;                       // "" when the scores are read
  };
  const QString own = QStringLiteral("*");  // our own message for a box that cannot be converted
  const QList<Case> cases{
      {{{0, QStringLiteral("a")}, {1, QString()}}, TemplateScoring::kDigits},
      {{{0, QString()}, {1, QStringLiteral("a")}}, TemplateScoring::kFillBoxes},
      {{{13, QString()}}, TemplateScoring::kFillBoxes},
      {{{5, QStringLiteral(" 5")}}, TemplateScoring::kDigits},
      {{{5, QStringLiteral("-5")}}, TemplateScoring::kDigits},
      {{{5, QStringLiteral("+5")}}, TemplateScoring::kDigits},
      {{{5, QStringLiteral("５")}}, TemplateScoring::kDigits},
      {{{5, QStringLiteral(".5")}}, TemplateScoring::kDigits},
      // The first character decides the two fixed checks; the whole text decides the conversion.
      {{{3, QStringLiteral("1a")}, {9, QString()}}, TemplateScoring::kFillBoxes},
      {{{3, QStringLiteral("1a")}}, own},
      {{{3, QStringLiteral("40000")}}, own},
      {{{3, QStringLiteral("0")}}, {}},
  };
  for (const Case& c : cases) {
    QStringList boxes = filled();
    for (const auto& [i, t] : c.boxes) boxes[i] = t;
    Scores raw;
    raw.fill(9);
    QString message;
    const bool ok = TemplateScoring::readRawScores(boxes, &raw, &message);
    if (c.message.isEmpty()) {
      EXPECT_TRUE(ok) << message.toStdString();
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(raw, Scores{});
    if (c.message == own) {
      EXPECT_NE(message, TemplateScoring::kDigits);
      EXPECT_NE(message, TemplateScoring::kFillBoxes);
      EXPECT_TRUE(message.contains(TemplateScoring::boxLabels()[3])) << message.toStdString();
    } else {
      EXPECT_EQ(message, c.message) << boxes.join(QLatin1Char('|')).toStdString();
    }
  }
}

TEST(TemplateScoring, NumbersRoundTiesToEven) {
  QStringList boxes = filled();
  boxes[0] = QStringLiteral("5.5");
  boxes[1] = QStringLiteral("4.5");
  boxes[2] = QStringLiteral("12.5");
  boxes[3] = QStringLiteral("12.6");
  boxes[4] = QStringLiteral("0");
  boxes[5] = QStringLiteral("32767");
  Scores raw;
  QString message;
  ASSERT_TRUE(TemplateScoring::readRawScores(boxes, &raw, &message)) << message.toStdString();
  EXPECT_EQ(raw[0], 6);
  EXPECT_EQ(raw[1], 4);
  EXPECT_EQ(raw[2], 12);
  EXPECT_EQ(raw[3], 13);
  EXPECT_EQ(raw[4], 0);
  EXPECT_EQ(raw[5], 32767);
  EXPECT_EQ(raw[6], 1);
}

TEST(TemplateScoring, ScoresWithTheNormsOfTheSexAndNoLeftovers) {
  TestDataFolder folder;
  for (int k : {0, 1, 7, 8}) setNorms(k);
  QStringList boxes = filled();
  boxes[0] = QStringLiteral("10");
  boxes[1] = QStringLiteral("20");
  boxes[8] = QStringLiteral("25");  // MF-F
  boxes[7] = QStringLiteral("3");   // MF-M

  CurrentTestRecord t;
  t.sex = QStringLiteral("女");
  t.unanswered = 60;  // left over from an administered test of someone else
  QString message;
  ASSERT_TRUE(TemplateScoring::score(boxes, t, &message)) << message.toStdString();
  EXPECT_EQ(t.t_us[0], 40);
  EXPECT_EQ(t.t_us[1], 60);
  EXPECT_EQ(t.t_cn[0], 40);
  EXPECT_EQ(t.t_cn[1], 60);
  EXPECT_EQ(t.t_cn[8], 70);
  EXPECT_EQ(t.unanswered, 0);

  t.sex = QStringLiteral("男");
  ASSERT_TRUE(TemplateScoring::score(boxes, t, &message));
  EXPECT_EQ(t.t_cn[7], 80);  // (3 - 0) × 10 ÷ 1 + 50

  t.sex = QStringLiteral("未填");
  ASSERT_TRUE(TemplateScoring::score(boxes, t, &message));
  EXPECT_EQ(t.t_us, Scores{});
  EXPECT_EQ(t.t_cn, Scores{});

  // A failed check leaves raw at 0 and scores nothing.
  t.sex = QStringLiteral("女");
  t.t_cn.fill(5);
  boxes[4] = QStringLiteral("x");
  EXPECT_FALSE(TemplateScoring::score(boxes, t, &message));
  EXPECT_EQ(message, TemplateScoring::kDigits);
  EXPECT_EQ(t.raw, Scores{});
  EXPECT_EQ(t.t_cn[0], 5);
}

TEST(TemplateScoringWindows, FromPersonalDataToTheReport) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  setNorms(0);
  Clock::setToday(QDate(2003, 9, 5));
  CurrentTest() = CurrentTestRecord{};
  CurrentTest().unanswered = 200;

  openTemplateScoring();
  auto* data = WindowRegistry::find<frmmmpi21>();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->windowTitle(), QStringLiteral("明尼苏达多相人格测定（MMPI）个人资料"));
  EXPECT_EQ(data->Text1[4]->text(), QStringLiteral("2003.09.05"));
  EXPECT_EQ(data->Combo1[0]->currentIndex(), -1);
  EXPECT_FALSE(data->Combo1[0]->isEditable());

  // Enter presses 确  定 from a box.
  activate(data);
  data->Text1[0]->setFocus();
  QTest::keyClick(data->Text1[0], Qt::Key_Return);
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("请把资料填全！“姓名”还没有填写。")});

  const QStringList texts{QStringLiteral("王芳"), QStringLiteral("25岁"),       QStringLiteral("教师"),
                          QStringLiteral("汉"),   QStringLiteral("2003.09.05"), QStringLiteral("北京")};
  for (int i = 0; i < 6; ++i) data->Text1[i]->setText(texts[i]);
  data->Combo1[0]->setCurrentIndex(1);
  data->Combo1[1]->setEditText(QStringLiteral("本科"));
  data->Combo1[2]->setEditText(QStringLiteral("门诊"));
  // 清  除 empties the boxes, puts today's date back and keeps the sex.
  QTest::mouseClick(data->Command1[1], Qt::LeftButton);
  EXPECT_TRUE(data->Text1[0]->text().isEmpty());
  EXPECT_EQ(data->Text1[4]->text(), QStringLiteral("2003.09.05"));
  EXPECT_TRUE(data->Combo1[1]->currentText().isEmpty());
  EXPECT_EQ(data->Combo1[0]->currentText(), QStringLiteral("女"));

  for (int i = 0; i < 6; ++i) data->Text1[i]->setText(texts[i]);
  data->Combo1[1]->setEditText(QStringLiteral("本科"));
  data->Combo1[2]->setEditText(QStringLiteral("门诊"));
  data->Combo1[2]->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi21>(), nullptr);
  EXPECT_EQ(CurrentTest().name, QStringLiteral("王芳"));
  EXPECT_EQ(CurrentTest().age, QStringLiteral("25"));
  EXPECT_EQ(CurrentTest().sex, QStringLiteral("女"));

  auto* scores = WindowRegistry::find<frmmmpi20>();
  ASSERT_NE(scores, nullptr);
  EXPECT_EQ(scores->windowTitle(), QStringLiteral("套版计分法直接计算"));
  for (QLineEdit* box : scores->Text1) EXPECT_TRUE(box->text().isEmpty());
  activate(scores);
  dialogs.clear();
  scores->Text1[0]->setText(QStringLiteral("a"));
  scores->Text1[0]->setFocus();
  QTest::keyClick(scores->Text1[0], Qt::Key_Return);
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("请填数字")});
  EXPECT_EQ(WindowRegistry::find<frmmmpi20>(), scores);

  for (QLineEdit* box : scores->Text1) box->setText(QStringLiteral("15"));
  scores->Text1[0]->setText(QStringLiteral("9"));
  scores->Text1[13]->setFocus();
  QTest::keyClick(scores->Text1[13], Qt::Key_Enter);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi20>(), nullptr);
  EXPECT_EQ(CurrentTest().raw[0], 9);
  EXPECT_EQ(CurrentTest().t_us[0], 38);
  EXPECT_EQ(CurrentTest().t_cn[0], 38);
  EXPECT_EQ(CurrentTest().unanswered, 0);
  // The report is judged with no unanswered items, not the 200 left by an earlier administered test.
  ASSERT_NE(WindowRegistry::find<frmmmpi6>(), nullptr);
  EXPECT_FALSE(ReportView().analysis.contains(QStringLiteral("无效"))) << ReportView().analysis.toStdString();
  closeAll();
  Clock::setToday({});
}

TEST(TemplateScoringWindows, EscapeAndCancelScoreNothing) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  CurrentTest() = CurrentTestRecord{};
  CurrentTest().raw.fill(3);
  auto* scores = WindowRegistry::open<frmmmpi20>();
  for (QLineEdit* box : scores->Text1) box->setText(QStringLiteral("15"));
  activate(scores);
  scores->Text1[2]->setFocus();
  QTest::keyClick(scores->Text1[2], Qt::Key_Escape);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi20>(), nullptr);
  EXPECT_EQ(CurrentTest().raw[0], 3);
  EXPECT_TRUE(dialogs.messages().isEmpty());

  scores = WindowRegistry::open<frmmmpi20>();
  QTest::mouseClick(scores->Command2, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi20>(), nullptr);

  auto* data = WindowRegistry::open<frmmmpi21>();
  QTest::mouseClick(data->Command1[2], Qt::LeftButton);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi21>(), nullptr);
  EXPECT_EQ(WindowRegistry::find<frmmmpi20>(), nullptr);

  // Esc in the personal-data window leaves as 退  出 does.
  data = WindowRegistry::open<frmmmpi21>();
  data->Text1[0]->setText(QStringLiteral("王芳"));
  activate(data);
  data->Text1[0]->setFocus();
  QTest::keyClick(data->Text1[0], Qt::Key_Escape);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi21>(), nullptr);
  EXPECT_EQ(WindowRegistry::find<frmmmpi20>(), nullptr);
  EXPECT_TRUE(dialogs.messages().isEmpty());
  closeAll();
}
