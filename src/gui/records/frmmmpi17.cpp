// Classified query: one search on name, sex, education, occupation or test date, shown in its own grid.
#include "gui/records/frmmmpi17.h"
#include "gui/kit/Controls.h"

#include "core/base/Clock.h"
#include "core/print/Fonts.h"
#include "core/records/RecordListModel.h"
#include "core/records/RecordSql.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Keys.h"
#include "gui/kit/Layout.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

namespace {
QComboBox* editableCombo(QWidget* parent, const QString& name, const QStringList& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->addItems(items);
  c->setCurrentIndex(-1);
  c->setEditText(QString());
  return c;
}

QStringList numbers(int from, int to) {
  QStringList out;
  for (int i = from; i <= to; ++i) out << QString::number(i);
  return out;
}
}  // namespace

frmmmpi17::frmmmpi17() {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定分类查询"));
  setFixedSize(twips(10020), twips(7215));

  Frame1 = new QGroupBox(QStringLiteral("分类查询"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setGeometry(twipsRect(240, 120, 9540, 3060));

  const int headingTop = 360;
  const QStringList headings{QStringLiteral("分    类"), QStringLiteral("条  件"), QStringLiteral("查  询")};
  const int headingLeft[] = {480, 3720, 7680};
  for (int i = 0; i < 3; ++i) {
    auto* h = new QLabel(headings[i], Frame1);
    h->setObjectName(QStringLiteral("Label%1").arg(i + 1));
    h->setFont(Fonts::song(10.5, true));
    h->setGeometry(twipsRect(headingLeft[i], headingTop, 1200, 300));
  }

  const QStringList captions{QStringLiteral("姓    名"), QStringLiteral("性    别"), QStringLiteral("文    化"),
                             QStringLiteral("职    业"), QStringLiteral("日期")};
  Text1 = new QLineEdit(Frame1);
  Text1->setObjectName(QStringLiteral("Text1"));
  Combo1 = editableCombo(Frame1, QStringLiteral("Combo1"), {QStringLiteral("男"), QStringLiteral("女")});
  Combo2 = editableCombo(Frame1, QStringLiteral("Combo2"),
                         {QStringLiteral("文盲"), QStringLiteral("小学"), QStringLiteral("初中"),
                          QStringLiteral("高中"), QStringLiteral("中专"), QStringLiteral("大专"),
                          QStringLiteral("本科"), QStringLiteral("硕士"), QStringLiteral("博士")});
  Combo3 =
      editableCombo(Frame1, QStringLiteral("Combo3"),
                    {QStringLiteral("学生"), QStringLiteral("工人"), QStringLiteral("干部"), QStringLiteral("老师"),
                     QStringLiteral("经理"), QStringLiteral("厂长"), QStringLiteral("医生"), QStringLiteral("教师"),
                     QStringLiteral("科技"), QStringLiteral("管理"), QStringLiteral("技术"), QStringLiteral("营销"),
                     QStringLiteral("新闻"), QStringLiteral("电视"), QStringLiteral("工程"), QStringLiteral("其它")});
  const QDate today = Clock::today();
  CboYear = editableCombo(Frame1, QStringLiteral("CboYear"), RecordSql::yearList(today));
  cboMonth = editableCombo(Frame1, QStringLiteral("cboMonth"), numbers(1, 12));
  cboDay = editableCombo(Frame1, QStringLiteral("cboDay"), numbers(1, 31));
  CboYear->setCurrentIndex(CboYear->findText(QString::number(today.year())));
  CboYear->setEditText(QString::number(today.year()));
  cboMonth->setCurrentIndex(today.month() - 1);
  cboDay->setCurrentIndex(today.day() - 1);

  QWidget* conditions[] = {Text1, Combo1, Combo2, Combo3};
  for (int r = 0; r < 5; ++r) {
    const int top = 720 + r * 450;
    Option[r] = new QRadioButton(Frame1);
    Option[r]->setObjectName(QStringLiteral("Option%1").arg(r + 1));
    Option[r]->setGeometry(twipsRect(480, top, 300, 330));
    auto* caption = new QLabel(captions[r], Frame1);
    caption->setObjectName(QStringLiteral("Label%1").arg(r + 4));
    caption->setFont(Fonts::song(10.5));
    caption->setGeometry(twipsRect(960, top + 30, 1200, 300));
    if (r < 4) {
      conditions[r]->setGeometry(twipsRect(2640, top, 3360, 330));
    } else {
      CboYear->setGeometry(twipsRect(2640, top, 1200, 330));
      cboMonth->setGeometry(twipsRect(3960, top, 960, 330));
      cboDay->setGeometry(twipsRect(5040, top, 960, 330));
    }
    Command[r] = makeButton(Frame1, QStringLiteral("Command%1").arg(r + 1), QStringLiteral("确定"),
                            twipsRect(7560, top - 15, 1095, 360));
    connect(Option[r], &QRadioButton::clicked, this, [this, r] { chooseRow(r); });
  }

  model_ = new RecordListModel(this);
  MSFlexGrid1 = new QTableView(this);
  MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
  MSFlexGrid1->setGeometry(twipsRect(240, 3300, 9540, 3180));
  MSFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  MSFlexGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  MSFlexGrid1->verticalHeader()->setDefaultSectionSize(MSFlexGrid1->fontMetrics().height() + 6);
  MSFlexGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  MSFlexGrid1->setModel(model_);

  Command7 = makeButton(this, "Command7", QStringLiteral("退   出"), twipsRect(4440, 6630, 1095, 375));

  connect(Command[0], &QPushButton::clicked, this,
          [this] { searchText(QStringLiteral("姓名"), Text1->text(), QStringLiteral("请输入欲查询的姓名")); });
  connect(Command[1], &QPushButton::clicked, this,
          [this] { searchText(QStringLiteral("性别"), Combo1->currentText(), QStringLiteral("请选择查询性别")); });
  connect(Command[2], &QPushButton::clicked, this,
          [this] { searchText(QStringLiteral("文化"), Combo2->currentText(), QStringLiteral("请选择文化类别！")); });
  connect(Command[3], &QPushButton::clicked, this,
          [this] { searchText(QStringLiteral("职业"), Combo3->currentText(), QStringLiteral("请选择职业类别！")); });
  connect(Command[4], &QPushButton::clicked, this, &frmmmpi17::searchDate);
  connect(Command7, &QPushButton::clicked, this, &QWidget::close);
  onEscape(this, Command7);

  // Enter runs the search of the chosen row (a focused button is pressed itself).
  onEnter(this, [this] {
    for (QPushButton* b : Command)
      if (b->isEnabled()) b->click();
  });

  Option[0]->setChecked(true);
  chooseRow(0);
  showResult(RecordSql::allRecords());
  CenterForm(this);
}

void frmmmpi17::chooseRow(int row) {
  for (int r = 0; r < 5; ++r) Command[r]->setEnabled(r == row);
}

void frmmmpi17::searchText(const QString& column, const QString& value, const QString& emptyMessage) {
  if (value.isEmpty()) Dialogs::message(this, emptyMessage);
  QString error;
  RecordSql::Selection selection;
  if (!RecordSql::buildEquals(column, value, &selection, &error)) return;
  showResult(selection);
}

void frmmmpi17::searchDate() {
  const auto date = RecordSql::queryDate(CboYear->currentText(), cboMonth->currentText(), cboDay->currentText());
  if (!date) {
    Dialogs::message(this, QStringLiteral("“%1年%2月%3日”不是有效的日期，请重新选择年、月、日。")
                               .arg(CboYear->currentText(), cboMonth->currentText(), cboDay->currentText()));
    return;
  }
  showResult(RecordSql::buildDate(*date));
}

void frmmmpi17::showResult(const RecordSql::Selection& selection) {
  QString error;
  if (!model_->setSelection(selection, &error)) Dialogs::message(this, QStringLiteral("查询失败：%1").arg(error));
}
