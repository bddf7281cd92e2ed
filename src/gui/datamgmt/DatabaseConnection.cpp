// The connection window.
#include "gui/datamgmt/DatabaseConnection.h"
#include "gui/kit/RightGuard.h"

#include "core/store/Server.h"
#include "core/store/ServerSchema.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

DatabaseConnection::DatabaseConnection(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DatabaseConnection"));
  setWindowTitle(QStringLiteral("数据库连接"));
  auto* form = new QFormLayout;
  Url = new QLineEdit(Server::saved(), this);
  Url->setObjectName(QStringLiteral("Url"));
  Url->setPlaceholderText(QStringLiteral("postgresql://用户@服务器:5432/数据库（留空：使用本机数据文件）"));
  Url->setMinimumWidth(420);
  Workstation = new QLineEdit(Server::workstation(), this);
  Workstation->setObjectName(QStringLiteral("Workstation"));
  Password = new QLineEdit(this);
  Password->setObjectName(QStringLiteral("Password"));
  Password->setEchoMode(QLineEdit::Password);
  Password->setPlaceholderText(QStringLiteral("不保存；留空则使用密码文件（~/.pgpass）"));
  form->addRow(QStringLiteral("连接地址："), Url);
  form->addRow(QStringLiteral("工作站名称："), Workstation);
  form->addRow(QStringLiteral("密码："), Password);
  Result = new QLabel(this);
  Result->setObjectName(QStringLiteral("Result"));
  Result->setWordWrap(true);
  TestButton = new QPushButton(QStringLiteral("测试连接"), this);
  TestButton->setObjectName(QStringLiteral("TestButton"));
  SaveButton = new QPushButton(QStringLiteral("保  存"), this);
  SaveButton->setObjectName(QStringLiteral("SaveButton"));
  CancelButton = new QPushButton(QStringLiteral("取  消"), this);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* b : {TestButton, SaveButton, CancelButton}) buttons->addWidget(b);
  auto* all = new QVBoxLayout(this);
  all->addLayout(form);
  all->addWidget(Result);
  all->addLayout(buttons);
  connect(TestButton, &QPushButton::clicked, this, &DatabaseConnection::testConnection);
  connect(SaveButton, &QPushButton::clicked, this, &DatabaseConnection::saveConnection);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void DatabaseConnection::testConnection() {
  const QString url = Url->text().trimmed();
  if (url.isEmpty()) {
    Result->setText(QStringLiteral("未填连接地址：记录保存在本机的数据文件中。"));
    return;
  }
  QString report;
  ServerSchema::probe(url, Password->text(), Workstation->text().trimmed(), &report);
  Result->setText(report);
}

void DatabaseConnection::saveConnection() {
  const QString url = Url->text().trimmed();
  QString error;
  if (!Server::save(url, &error)) {
    Result->setText(error);
    return;
  }
  Server::saveWorkstation(Workstation->text());
  if (!url.isEmpty() && !Password->text().isEmpty())
    if (const auto a = Server::parse(url)) Server::rememberPassword(a->url(), Password->text());
  QString text = url.isEmpty() ? QStringLiteral("已保存：记录将保存在本机的数据文件中。")
                               : QStringLiteral("已保存（密码不保存）。");
  text += QStringLiteral("重新启动程序后生效。");
  if (!qEnvironmentVariableIsEmpty("MMPI_DATABASE_URL"))
    text += QStringLiteral("注意：环境变量 MMPI_DATABASE_URL 已设定，它优先于这里的设置。");
  Result->setText(text);
}

void openDatabaseConnection(QWidget* parent) {
  if (!mayDo(Accounts::Right::EditDataSet, parent)) return;
  auto* w = new DatabaseConnection(parent);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->show();
}
