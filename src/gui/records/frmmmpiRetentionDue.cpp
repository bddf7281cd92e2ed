// Records past the retention policy: listed, then processed on confirmation.
#include "gui/records/frmmmpiRetentionDue.h"

#include "core/accounts/Operator.h"
#include "core/base/Clock.h"
#include "core/print/Fonts.h"
#include "core/rights/Erasure.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Layout.h"
#include "gui/kit/RightGuard.h"
#include "gui/kit/WindowRegistry.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("已过保存期限的记录");
// More rows than anyone reads before answering (all of them are processed): a start with a large
// archive past a new policy reads these and a count, not every row.
constexpr int kShownRows = 1000;
}  // namespace

frmmmpiRetentionDue::frmmmpiRetentionDue() {
  setObjectName(QStringLiteral("frmmmpiRetentionDue"));
  setWindowTitle(kTitle);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFont(Fonts::song(10));
  resize(twips(7200), twips(5400));
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  Grid1 = new QTableWidget(0, 4, this);
  Grid1->setObjectName(QStringLiteral("Grid1"));
  Grid1->setHorizontalHeaderLabels(
      {QStringLiteral("序号"), QStringLiteral("测试日期"), QStringLiteral("姓名"), QStringLiteral("性别")});
  Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid1->verticalHeader()->hide();
  Grid1->setTabKeyNavigation(false);  // Tab leaves the list for the buttons
  Grid1->horizontalHeader()->setStretchLastSection(true);
  Command1 = makeButton(this, "Command1", QString());
  Command2 = makeButton(this, "Command2", QStringLiteral("以后再说"));
  // Nothing is lost by putting it off, so Enter does that.
  Command2->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Grid1);
  layout->addLayout(buttons);
  connect(Command1, &QPushButton::clicked, this, &frmmmpiRetentionDue::process);
  connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
  setTabOrder(Grid1, Command1);
  setTabOrder(Command1, Command2);
}

void frmmmpiRetentionDue::load(const Retention::Policy& policy, const QList<Retention::Due>& due, qint64 total) {
  policy_ = policy;
  total_ = total;
  const int shown = int(due.size());
  Grid1->setRowCount(shown);
  for (int r = 0; r < shown; ++r) {
    const Retention::Due& d = due[r];
    const QString cells[] = {QString::number(d.id), Clock::dateText(d.tested), d.name, d.sex};
    for (int c = 0; c < 4; ++c) Grid1->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
  Grid1->resizeColumnsToContents();
  QString text = QStringLiteral("保存期限：%1。以下 %2 条记录已过保存期限").arg(Retention::describe(policy)).arg(total);
  if (total > shown) text += QStringLiteral("（列出前 %1 条）").arg(shown);
  text += policy.action == Retention::Action::Delete
              ? QStringLiteral("，可连同%1一起删除。").arg(Erasure::kWithThem)
              : QStringLiteral("，可匿名保存：清除姓名、地址等个人资料，保留分数、性别、年龄段和测试日期供统计。");
  text += QStringLiteral("\n选“以后再说”则暂不处理，下次启动时再列出。");
  Label1->setText(text);
  Command1->setText(policy.action == Retention::Action::Delete ? QStringLiteral("删除这些记录(&D)…")
                                                               : QStringLiteral("匿名保存这些记录(&P)…"));
  if (Grid1->rowCount() > 0) Grid1->selectRow(0);
  Grid1->setFocus();
}

void frmmmpiRetentionDue::process() {
  if (!mayDo(Accounts::Right::DeleteRecords, this)) return;
  const QString count = QString::number(total_);
  const bool deleting = policy_.action == Retention::Action::Delete;
  // Deleting is asked twice, as an erasure is: nothing brings the records back.
  const bool confirmed =
      deleting ? Dialogs::confirm(this,
                                  QStringLiteral("删除这 %1 条已过保存期限的记录，连同%2？\n\n删除后不能恢复。")
                                      .arg(count, Erasure::kWithThem),
                                  kTitle) &&
                     Dialogs::confirm(this, QStringLiteral("再次确认：删除这 %1 条记录？").arg(count), kTitle)
               : Dialogs::confirm(
                     this,
                     QStringLiteral("匿名保存这 %1 条已过保存期限的记录？\n\n姓名、地址等个人资料清除后不能恢复。")
                         .arg(count),
                     kTitle);
  if (!confirmed) return;
  Retention::Outcome outcome;
  QString error;
  if (!Retention::applyAll(policy_, &outcome, &error)) {
    Dialogs::message(this, error, kTitle, Dialogs::Icon::Warning);
    return;
  }
  Dialogs::message(this, Retention::message(outcome), kTitle);
  accept();
}

void OfferRetention(QWidget* parent, const std::function<void()>& then) {
  const auto done = [&then] {
    if (then) then();
  };
  if (!Accounts::allows(Accounts::current().role, Accounts::Right::DeleteRecords)) return done();
  const Retention::Policy policy = Retention::policy();
  if (!policy.on()) return done();
  QList<Retention::Due> due;
  qint64 total = 0;
  QString error;
  if (!Retention::due(policy, &due, &error, kShownRows, &total)) {
    Dialogs::message(parent, QStringLiteral("无法列出已过保存期限的记录：") + error, kTitle, Dialogs::Icon::Warning);
    return done();
  }
  if (due.isEmpty()) return done();
  if (auto* open = WindowRegistry::find<frmmmpiRetentionDue>()) open->close();
  auto* w = new frmmmpiRetentionDue();
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowModality(Qt::ApplicationModal);
  w->load(policy, due, total);
  if (then) QObject::connect(w, &QDialog::finished, w, [then] { then(); });
  WindowRegistry::remember(std::type_index(typeid(frmmmpiRetentionDue)), w);
  w->show();
}
