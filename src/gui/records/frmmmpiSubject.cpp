// Subject's records window: choosing one person's records among namesakes, then the copy or erasure.
#include "gui/records/frmmmpiSubject.h"

#include "core/accounts/Operator.h"
#include "core/print/Fonts.h"
#include "core/rights/Erasure.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Keys.h"
#include "gui/kit/Layout.h"
#include "gui/kit/RightGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
QString title(frmmmpiSubject::Purpose p) {
  return p == frmmmpiSubject::Purpose::Copy ? QStringLiteral("受试者资料副本") : QStringLiteral("删除受试者");
}
QString line(const SubjectCopy::Candidate& c) {
  return QStringLiteral("记录 %1　%2　%3　%4岁　%5　%6　%7")
      .arg(c.id)
      .arg(c.texts.name, c.texts.sex, c.texts.age, c.texts.test_date, c.texts.source, c.texts.address);
}
}  // namespace

frmmmpiSubject::frmmmpiSubject() {
  setObjectName(QStringLiteral("frmmmpiSubject"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  resize(twips(8400), twips(4800));
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  Label1->setFont(Fonts::song(10));
  List1 = new QListWidget(this);
  List1->setObjectName(QStringLiteral("List1"));
  List1->setFont(Fonts::song(10));
  Command1 = makeButton(this, "Command1", QString());
  Command2 = makeButton(this, "Command2", QStringLiteral("返 回"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  layout->addWidget(Label1);
  layout->addWidget(List1);
  layout->addLayout(buttons);
  connect(Command1, &QPushButton::clicked, this, [this] { purpose_ == Purpose::Copy ? makeCopy() : erase(); });
  connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
  setTabOrder(List1, Command1);
  setTabOrder(Command1, Command2);
}

bool frmmmpiSubject::load(qint64 id, Purpose purpose, QWidget* parent) {
  // The names and addresses are shown only to an operator who may do what the window is for.
  if (!mayDo(Accounts::Right::SeeRecords, parent) ||
      !mayDo(purpose == Purpose::Copy ? Accounts::Right::ExportRecords : Accounts::Right::DeleteRecords, parent))
    return false;
  purpose_ = purpose;
  setWindowTitle(title(purpose));
  Command1->setText(purpose == Purpose::Copy ? QStringLiteral("制作副本…") : QStringLiteral("删除受试者…"));
  // Whose records: the selected one's name and sex; the same person where the address is the same.
  QString error;
  const std::optional<QList<SubjectCopy::Candidate>> all = SubjectCopy::candidatesOf(id, &error);
  if (!all || all->isEmpty()) {
    Dialogs::message(parent, all ? QStringLiteral("没有编号为 %1 的记录。").arg(id) : error);
    return false;
  }
  candidates_ = *all;
  QString address;
  for (const SubjectCopy::Candidate& c : candidates_)
    if (c.id == id) address = c.texts.address.trimmed();
  List1->clear();
  for (const SubjectCopy::Candidate& c : candidates_) {
    auto* item = new QListWidgetItem(line(c), List1);
    item->setData(Qt::UserRole, c.id);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(c.texts.address.trimmed() == address ? Qt::Checked : Qt::Unchecked);
  }
  Label1->setText(
      QStringLiteral("“%1”（%2）的记录。已勾选与所选记录地址相同的记录；同名同性别而地址不同的可能是另一个人，"
                     "请核对后再勾选。")
          .arg(candidates_.first().texts.name.trimmed(), candidates_.first().texts.sex));
  if (List1->count() > 0) List1->setCurrentRow(0);
  List1->setFocus();
  return true;
}

QList<qint64> frmmmpiSubject::chosen() const {
  QList<qint64> ids;
  for (int i = 0; i < List1->count(); ++i)
    if (List1->item(i)->checkState() == Qt::Checked) ids << List1->item(i)->data(Qt::UserRole).toLongLong();
  return ids;
}

void frmmmpiSubject::makeCopy() {
  if (!mayDo(Accounts::Right::ExportRecords, this)) return;
  const QList<qint64> ids = chosen();
  if (ids.isEmpty()) {
    Dialogs::message(this, QStringLiteral("请至少勾选一条记录。"), title(purpose_));
    return;
  }
  const QString dir = Dialogs::existingDirectory(this, QStringLiteral("副本保存到文件夹"),
                                                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  if (dir.isEmpty()) return;
  // The files have the same names for every person: an earlier copy, perhaps of someone else, is
  // replaced only when the operator agrees.
  const QDir folder(dir);
  if ((QFileInfo::exists(folder.filePath(SubjectCopy::pdfName())) ||
       QFileInfo::exists(folder.filePath(SubjectCopy::jsonName()))) &&
      !Dialogs::confirm(this,
                        QStringLiteral("文件夹 %1 中已有一份受试者资料副本（%2、%3），可能是另一个人的。\n"
                                       "用这次的副本替换它吗？")
                            .arg(QDir::toNativeSeparators(dir), SubjectCopy::pdfName(), SubjectCopy::jsonName()),
                        title(purpose_)))
    return;
  QString error;
  if (!SubjectCopy::write(ids, dir, &error)) {
    Dialogs::message(this, error, title(purpose_), Dialogs::Icon::Warning);
    return;
  }
  Dialogs::message(this,
                   QStringLiteral("已把 %1 条记录的资料写到 %2：\n%3（供阅读）和 %4（供程序读取）。")
                       .arg(ids.size())
                       .arg(QDir::toNativeSeparators(dir), SubjectCopy::pdfName(), SubjectCopy::jsonName()),
                   title(purpose_));
  accept();
}

void frmmmpiSubject::erase() {
  if (!mayDo(Accounts::Right::DeleteRecords, this)) return;
  const QList<qint64> ids = chosen();
  if (ids.isEmpty()) {
    Dialogs::message(this, QStringLiteral("请至少勾选一条记录。"), title(purpose_));
    return;
  }
  QStringList lines;
  for (int i = 0; i < List1->count(); ++i)
    if (List1->item(i)->checkState() == Qt::Checked) lines << List1->item(i)->text();
  const QString list = lines.join(QLatin1Char('\n'));
  // Asked twice: the records go for good, with everything kept with them.
  if (!Dialogs::confirm(this,
                        QStringLiteral("应受试者要求删除以下 %1 条记录，连同%2：\n%3\n\n删除后不能恢复。确定删除吗？")
                            .arg(ids.size())
                            .arg(Erasure::kWithThem, list),
                        title(purpose_)) ||
      !Dialogs::confirm(this, QStringLiteral("再次确认：删除这 %1 条记录？\n%2").arg(ids.size()).arg(list),
                        title(purpose_)))
    return;
  Erasure::Result result;
  QString error;
  if (!Erasure::erase(ids, &result, &error)) {
    Dialogs::message(this, error, title(purpose_), Dialogs::Icon::Warning);
    return;
  }
  // Records erased here or, found missing, elsewhere meanwhile: the list showing them reads them again.
  if (!result.erased.isEmpty() || !result.missing.isEmpty()) emit erased();
  Dialogs::message(this, Erasure::message(result), title(purpose_));
  accept();
}
