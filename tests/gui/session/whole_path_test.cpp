// One whole test on real widgets, as a counsellor and a subject take it: 开始测试 in the main window,
// the instructions, the personal data, 399 items answered by the keys 1 and 2 with the focus on 否,
// going back to change answers, 完  成, reading the report and saving it as a row of `user`; on the
// data folder's files and on a PostgreSQL server (TestServer).
#include "support/ReferenceScoring.h"
#include "core/report/ProfileChart.h"
#include "gui/report/frmmmpi6.h"
#include "core/base/Clock.h"
#include "gui/shell/Frmmmpimain.h"
#include "gui/kit/WindowRegistry.h"
#include "core/store/Cursor.h"
#include "core/store/DataFolder.h"
#include "support/TestSupport.h"
#include "core/session/CurrentTest.h"
#include "gui/session/frmmmpi1.h"
#include "gui/session/frmmmpi3.h"
#include "gui/session/frmmmpi4.h"
#include "gui/session/frmmmpiConsent.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTableWidget>
#include <QTest>

namespace {
template <class W>
W* activeWindow() {
  processEvents();
  W* w = WindowRegistry::find<W>();
  if (!w) return nullptr;
  QApplication::setActiveWindow(w);
  EXPECT_TRUE(QTest::qWaitForWindowActive(w));
  return w;
}

// What the keyboard sends to whatever has the focus.
void press(Qt::Key key, char text = 0) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  if (text)
    QTest::keyClick(target, text);
  else
    QTest::keyClick(target, key);
}

// The line of the analysis file for the two highest clinical Chinese T-scores of the 13-column view
// (earlier scale first on ties; Si's digit 0 stands second), read straight from the file.
QString analysisLineFor(const std::array<int16_t, 13>& t_cn) {
  const int digit[13] = {-1, -1, -1, 3, 2, 1, 4, 5, 6, 7, 8, 9, 0};
  int first = 3;
  for (int p = 4; p < 13; ++p)
    if (t_cn[p] > t_cn[first]) first = p;
  int second = first == 3 ? 4 : 3;
  for (int p = second + 1; p < 13; ++p)
    if (p != first && t_cn[p] > t_cn[second]) second = p;
  auto rank = [&](int p) { return digit[p] == 0 ? 10 : digit[p]; };
  const int a = std::min(rank(first), rank(second)), b = std::max(rank(first), rank(second));
  const int line = (a - 1) * (20 - a) / 2 + (b - a);
  QFile file(DataFolder::analysisFile());
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QStringDecoder gbk("GBK");
  const QStringList lines = QString(gbk.decode(file.readAll())).split(QStringLiteral("\r\n"));
  return lines.value(line - 1);
}
}  // namespace

class WholePath : public ::testing::TestWithParam<StoreKind> {};

TEST_P(WholePath, FromStartTestToTheSavedRecord) {
  TestStore store(GetParam());
  ScriptedDialogs dialogs;
  Clock::setToday(QDate(2024, 5, 6));
  Frmmmpimain main;
  main.show();

  // The main window's 开始测试.
  QTest::mouseClick(main.Command18, Qt::LeftButton);
  frmmmpi3* instructions = activeWindow<frmmmpi3>();
  ASSERT_TRUE(instructions);
  EXPECT_FALSE(instructions->Command1->isEnabled());
  ASSERT_EQ(QApplication::focusWidget(), instructions->Option1);
  press(Qt::Key_Space);  // 我知道了！
  EXPECT_TRUE(instructions->Command1->isEnabled());
  press(Qt::Key_Return);  // 确  定
  // The notice: Enter agrees.
  frmmmpiConsent* consent = activeWindow<frmmmpiConsent>();
  ASSERT_TRUE(consent);
  EXPECT_TRUE(consent->Text1->toPlainText().contains(QStringLiteral("知情同意")));
  press(Qt::Key_Return);  // 同  意
  frmmmpi4* data = activeWindow<frmmmpi4>();
  ASSERT_TRUE(data);
  EXPECT_EQ(WindowRegistry::find<frmmmpi3>(), nullptr);

  // Personal data: an incomplete form first, then the whole of it.
  EXPECT_EQ(data->Text1[4]->text(), QStringLiteral("2024.05.06"));
  data->Text1[0]->setText(QStringLiteral(" 王芳 "));
  press(Qt::Key_Return);
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("请把资料填全！“性别”还没有填写。")});
  dialogs.clear();
  data->Text1[1]->setText(QStringLiteral("31岁"));
  data->Text1[2]->setText(QStringLiteral("会计"));
  data->Text1[3]->setText(QStringLiteral("满"));
  data->Text1[5]->setText(QStringLiteral("沈阳市和平区 8 号 "));
  data->Combo1[0]->setCurrentIndex(1);  // 女
  data->Combo1[1]->setEditText(QStringLiteral("大专"));
  data->Combo1[2]->setCurrentIndex(3);  // 学校
  QTest::mouseClick(data->Command1[0], Qt::LeftButton);
  frmmmpi1* items = activeWindow<frmmmpi1>();
  ASSERT_TRUE(items);
  EXPECT_EQ(WindowRegistry::find<frmmmpi4>(), nullptr);
  EXPECT_TRUE(dialogs.messages().isEmpty());

  // Every item by the keys 1 and 2 with the focus on 否; five are passed over with 下一题.
  QByteArray sheet(399, '0');
  const QList<int> skipped{7, 50, 120, 200, 333};
  items->Command2->setFocus();
  for (int k = 1; k <= 399; ++k) {
    ASSERT_EQ(items->Label1[2]->text(), QString::number(k));
    if (skipped.contains(k)) {
      QTest::mouseClick(items->Command4, Qt::LeftButton);
      items->Command2->setFocus();
      continue;
    }
    sheet[k - 1] = k % 5 == 0 || k % 5 == 3 ? '1' : '2';
    press(Qt::Key_unknown, sheet[k - 1]);
    ASSERT_EQ(QApplication::focusWidget(), items->Command2);
  }
  EXPECT_EQ(items->Label1[2]->text(), QStringLiteral("399"));
  EXPECT_EQ(items->Label1[1]->text(), QStringLiteral("否"));
  EXPECT_EQ(answersOnDisk(), sheet);

  // Back three items, and two answers changed.
  for (int i = 0; i < 3; ++i) QTest::mouseClick(items->Command3, Qt::LeftButton);
  EXPECT_EQ(items->Label1[2]->text(), QStringLiteral("396"));
  EXPECT_EQ(items->Label1[1]->text(), QStringLiteral("否"));
  items->Command2->setFocus();
  press(Qt::Key_unknown, '1');
  press(Qt::Key_unknown, '1');
  sheet[395] = sheet[396] = '1';
  EXPECT_EQ(items->Label1[2]->text(), QStringLiteral("398"));
  EXPECT_EQ(answersOnDisk(), sheet);

  CurrentTestRecord expected = CurrentTest();
  ASSERT_TRUE(referenceScoreTest(expected));
  ASSERT_EQ(expected.unanswered, 5);
  ASSERT_TRUE(Scoring::IsValidProtocol(expected.raw, expected.t_cn, expected.unanswered));

  QTest::mouseClick(items->Command5, Qt::LeftButton);  // 完  成
  frmmmpi6* report = activeWindow<frmmmpi6>();
  ASSERT_TRUE(report) << dialogs.messages().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), nullptr);
  EXPECT_TRUE(dialogs.messages().isEmpty());

  // The report: the data as stored from the personal-data window, the scores with MF from the
  // female key, the chart of the Chinese T-scores and the analysis line of the code type.
  const QString boxes1[6] = {QStringLiteral("王芳"), QStringLiteral("31"),         QStringLiteral("会计"),
                             QStringLiteral("满"),   QStringLiteral("2024.05.06"), QStringLiteral("沈阳市和平区 8 号")};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(report->Text1[i]->text(), boxes1[i]) << i;
  EXPECT_EQ(report->Text2[0]->text(), QStringLiteral("女"));
  EXPECT_EQ(report->Text2[1]->text(), QStringLiteral("大专"));
  EXPECT_EQ(report->Text2[2]->text(), QStringLiteral("学校"));

  const int fromFactor[13] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13};
  const char* const heads[14] = {"因子", "L  ", "F  ", "K  ", "HY ", "D  ", "HS ",
                                 "Pd ",  "MF ", "Pa ", "Pt ", "Sc ", "Ma ", "Si "};
  ReportViewRecord view;
  for (int c = 0; c < 14; ++c) EXPECT_EQ(report->fg1->item(0, c)->text(), QString::fromUtf8(heads[c])) << c;
  for (int p = 0; p < 13; ++p) {
    const int f = fromFactor[p];
    view.raw[p] = expected.raw[f];
    view.t_us[p] = expected.t_us[f];
    view.t_cn[p] = expected.t_cn[f];
    EXPECT_EQ(report->fg1->item(1, p + 1)->text(), QString::number(expected.raw[f])) << p;
    EXPECT_EQ(report->fg1->item(2, p + 1)->text(), QString::number(expected.t_us[f])) << p;
    EXPECT_EQ(report->fg1->item(3, p + 1)->text(), QString::number(expected.t_cn[f])) << p;
  }
  QImage chart = makeChartCanvas();
  DrawProfileChart(chart, view);
  EXPECT_EQ(report->Pic1->pixmap().toImage().convertToFormat(QImage::Format_RGB32), chart);
  const QString analysis = analysisLineFor(view.t_cn);
  EXPECT_FALSE(analysis.isEmpty());
  EXPECT_EQ(report->RichTextBox1->toPlainText(), analysis);

  // 保   存, once; the address keeps its blanks as the box shows them.
  report->Text1[5]->setText(QStringLiteral(" 沈阳市和平区 8 号 "));
  QTest::mouseClick(report->Command1, Qt::LeftButton);
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("保存成功！")});
  EXPECT_FALSE(report->Command1->isEnabled());

  Cursor user;
  ASSERT_TRUE(user.open(DataFolder::recordsDb(), QStringLiteral("user")));
  ASSERT_EQ(user.count(), 1);
  user.moveFirst();
  EXPECT_EQ(user.text(QStringLiteral("姓名")), QStringLiteral("王芳"));
  EXPECT_EQ(user.text(QStringLiteral("性别")), QStringLiteral("女"));
  EXPECT_EQ(user.field(QStringLiteral("年龄")).toDouble(), 31.0);
  EXPECT_EQ(user.text(QStringLiteral("文化")), QStringLiteral("大专"));
  EXPECT_EQ(user.text(QStringLiteral("职业")), QStringLiteral("会计"));
  EXPECT_EQ(user.text(QStringLiteral("民族")), QStringLiteral("满"));
  EXPECT_EQ(user.text(QStringLiteral("测试日期")), QStringLiteral("2024-05-06"));
  EXPECT_EQ(user.text(QStringLiteral("来源")), QStringLiteral("学校"));
  EXPECT_EQ(user.text(QStringLiteral("地址")), QStringLiteral(" 沈阳市和平区 8 号 "));
  const QStringList scoreColumns = FactorOrder::typeStrings();
  for (int f = 0; f < 14; ++f) EXPECT_EQ(user.field(scoreColumns[f]).toInt(), expected.raw[f]) << f;
  user.close();

  // 退 出 goes back to the main window.
  QTest::mouseClick(report->Command3, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi6>(), nullptr);
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("保存成功！")});
  Clock::setToday(QDate());
}

INSTANTIATE_TEST_SUITE_P(BothStores, WholePath, ::testing::Values(StoreKind::Files, StoreKind::Server), storeKindName);
