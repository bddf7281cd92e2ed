// Correction window: the particulars of one stored record corrected, with the reason, kept with the
// record beside its earlier corrections; the trail names the fields.
#include "gui/records/frmmmpiCorrect.h"

#include "core/accounts/Operator.h"
#include "core/base/PersonalFields.h"
#include "core/print/Fonts.h"
#include "core/rights/Correction.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Keys.h"
#include "gui/kit/Layout.h"
#include "gui/kit/RightGuard.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("更正资料");
}

frmmmpiCorrect::frmmmpiCorrect() {
  setObjectName(QStringLiteral("frmmmpiCorrect"));
  setWindowTitle(kTitle);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFont(Fonts::song(10));
  auto* form = new QFormLayout;
  for (int i = 0; i < PersonalFields::kCount; ++i) {
    Text1[i] = new QLineEdit(this);
    Text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
    form->addRow(PersonalFields::column(i) + QStringLiteral("："), Text1[i]);
  }
  Text2 = new QLineEdit(this);
  Text2->setObjectName(QStringLiteral("Text2"));
  Text2->setPlaceholderText(QStringLiteral("例如：受试者本人要求更正登记错误"));
  form->addRow(QStringLiteral("更正原因："), Text2);
  Command1 = makeButton(this, "Command1", QStringLiteral("更  正"));
  Command2 = makeButton(this, "Command2", QStringLiteral("返  回"));
  Command1->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  auto* note = new QLabel(QStringLiteral("改好要更正的栏目，写明原因后按“更正”。原值、新值和原因随记录保存"
                                         "（删除记录时一并删除），审计记录只写更正了哪些栏目；"
                                         "分数不变，只有改变性别时按保存的答案重新计分。"),
                          this);
  note->setWordWrap(true);
  HistoryCaption = new QLabel(this);
  History = new QTreeWidget(this);
  History->setObjectName(QStringLiteral("History"));
  History->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("操作员"), QStringLiteral("原因")});
  History->setRootIsDecorated(false);
  History->setItemsExpandable(false);
  History->setFocusPolicy(Qt::NoFocus);  // read only: Tab goes from the reason to the buttons
  History->setMaximumHeight(twips(1600));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(note);
  layout->addLayout(form);
  layout->addWidget(HistoryCaption);
  layout->addWidget(History);
  layout->addLayout(buttons);
  connect(Command1, &QPushButton::clicked, this, &frmmmpiCorrect::correct);
  connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
  // Wide enough for an address and the reason's example.
  setMinimumWidth(twips(6600));
}

bool frmmmpiCorrect::load(qint64 id, QWidget* parent) {
  if (!mayDo(Accounts::Right::SeeRecords, parent) || !mayDo(Accounts::Right::CorrectRecords, parent)) return false;
  PersonalTexts texts;
  QString error;
  if (!Correction::current(id, &texts, &error)) {
    Dialogs::message(parent, error, kTitle);
    return false;
  }
  id_ = id;
  shown_ = texts;
  setWindowTitle(QStringLiteral("%1（记录 %2）").arg(kTitle).arg(id));
  const auto shown = texts.personalTexts();
  for (int i = 0; i < PersonalFields::kCount; ++i) Text1[i]->setText(*shown[i]);
  QList<StoredCorrections::Entry> earlier;
  History->clear();
  if (!Correction::history(id, &earlier, &error)) {
    HistoryCaption->setText(QStringLiteral("此前的更正无法读取：%1").arg(error));
  } else if (earlier.isEmpty()) {
    HistoryCaption->setText(QStringLiteral("这条记录此前没有更正过。"));
  } else {
    HistoryCaption->setText(QStringLiteral("此前的更正（%1 次）：").arg(earlier.size()));
    for (const StoredCorrections::Entry& e : earlier) {
      // When, who and why on the correction's line; what changed below it, a line a field across
      // the whole width, so that all of it stays in sight in a narrow window.
      auto* item = new QTreeWidgetItem(
          History, {e.at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), e.who, e.reason});
      item->setToolTip(2, e.reason);
      for (const StoredCorrections::Change& c : e.changes) {
        auto* line = new QTreeWidgetItem(item, {QStringLiteral("　　") + c.text()});
        line->setFirstColumnSpanned(true);
        line->setToolTip(0, c.text());
      }
      item->setExpanded(true);
    }
    for (int c = 0; c < History->columnCount() - 1; ++c) History->resizeColumnToContents(c);
  }
  History->setVisible(!earlier.isEmpty());
  Text1[0]->setFocus();
  return true;
}

void frmmmpiCorrect::correct() {
  if (!mayDo(Accounts::Right::CorrectRecords, this)) return;
  PersonalTexts texts;
  const auto to = texts.personalTexts();
  for (int i = 0; i < PersonalFields::kCount; ++i) *to[i] = Text1[i]->text();
  QStringList changes;
  QString error;
  if (!Correction::correct(id_, shown_, texts, Text2->text(), &changes, &error)) {
    Dialogs::message(this, error, kTitle, Dialogs::Icon::Warning);
    // What is typed next is the reason, not more of the field last edited.
    if (Text2->text().trimmed().isEmpty()) Text2->setFocus();
    return;
  }
  Dialogs::message(this,
                   changes.isEmpty()
                       ? QStringLiteral("资料没有改动。")
                       : QStringLiteral("记录 %1 已更正：\n%2").arg(id_).arg(changes.join(QLatin1Char('\n'))),
                   kTitle);
  if (!changes.isEmpty()) emit corrected(id_);
  accept();
}
