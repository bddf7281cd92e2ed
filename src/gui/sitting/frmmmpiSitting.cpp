// The group sitting window.
#include "gui/sitting/frmmmpiSitting.h"

#include "core/accounts/Operator.h"
#include "core/base/Settings.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/RightGuard.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/sitting/Commands.h"
#include "sitting/CodeSheet.h"
#include "sitting/QrCode.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Sitting;

namespace {
QPixmap qrPixmap(const QString& text, int scale) { return QPixmap::fromImage(qrImage(text, scale)); }

QString interfaceOf(const QHostAddress& a) {
  if (a.isLoopback()) return QStringLiteral("本机回环（仅本机可用）");
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
    for (const QNetworkAddressEntry& e : i.addressEntries())
      if (e.ip().isEqual(a)) return i.humanReadableName();
  return {};
}
}  // namespace

frmmmpiSitting::frmmmpiSitting() {
  setObjectName(QStringLiteral("frmmmpiSitting"));
  setWindowTitle(QStringLiteral("团体施测"));
  auto* layout = new QVBoxLayout(this);

  openBox = new QGroupBox(QStringLiteral("开设团体施测"), this);
  auto* form = new QFormLayout(openBox);
  nameText = new QLineEdit(openBox);
  nameText->setObjectName(QStringLiteral("nameText"));
  nameText->setPlaceholderText(QStringLiteral("例如：高一（3）班心理普查"));
  placesBox = new QSpinBox(openBox);
  placesBox->setObjectName(QStringLiteral("placesBox"));
  placesBox->setRange(1, kMaxPlaces);
  placesBox->setValue(40);
  sourceText = new QLineEdit(openBox);
  sourceText->setObjectName(QStringLiteral("sourceText"));
  sourceText->setPlaceholderText(QStringLiteral("可不填；填了则每份档案的来源都是它"));
  addressCombo = new QComboBox(openBox);
  addressCombo->setObjectName(QStringLiteral("addressCombo"));
  for (const QHostAddress& a : localAddresses())
    addressCombo->addItem(QStringLiteral("%1　%2").arg(a.toString(), interfaceOf(a)), a.toString());
  // A local-network address first when there is one: phones cannot reach the loopback address.
  if (addressCombo->count() > 1) addressCombo->setCurrentIndex(1);
  portLabel = new QLabel(QStringLiteral("%1（可在设置中更改）").arg(settingsPort()), openBox);
  httpsBox = new QCheckBox(QStringLiteral("使用 HTTPS（证书由本程序生成，受测者的手机会提示核对证书）"), openBox);
  httpsBox->setObjectName(QStringLiteral("httpsBox"));
  httpsBox->setChecked(settingsHttps());
  connect(httpsBox, &QCheckBox::toggled, this, [](bool on) {
    Settings::setText(Settings::Key::SittingHttps, on ? QStringLiteral("true") : QStringLiteral("false"));
  });
  openButton = new QPushButton(QStringLiteral("开始施测"), openBox);
  openButton->setObjectName(QStringLiteral("openButton"));
  unfinishedCombo = new QComboBox(openBox);
  unfinishedCombo->setObjectName(QStringLiteral("unfinishedCombo"));
  reopenButton = new QPushButton(QStringLiteral("继续这次施测"), openBox);
  reopenButton->setObjectName(QStringLiteral("reopenButton"));
  auto* reopenRow = new QHBoxLayout;
  reopenRow->addWidget(unfinishedCombo, 1);
  reopenRow->addWidget(reopenButton);
  form->addRow(QStringLiteral("名称："), nameText);
  form->addRow(QStringLiteral("名额："), placesBox);
  form->addRow(QStringLiteral("来源："), sourceText);
  form->addRow(QStringLiteral("服务地址："), addressCombo);
  form->addRow(QStringLiteral("端口："), portLabel);
  form->addRow(QString(), httpsBox);
  form->addRow(QString(), openButton);
  form->addRow(QStringLiteral("未完成的施测："), reopenRow);
  layout->addWidget(openBox);

  runBox = new QGroupBox(QStringLiteral("施测进行中"), this);
  auto* run = new QVBoxLayout(runBox);
  titleLabel = new QLabel(runBox);
  titleLabel->setObjectName(QStringLiteral("titleLabel"));
  run->addWidget(titleLabel);
  fingerprintLabel = new QLabel(runBox);
  fingerprintLabel->setObjectName(QStringLiteral("fingerprintLabel"));
  fingerprintLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  fingerprintLabel->setWordWrap(true);
  run->addWidget(fingerprintLabel);
  auto* codes = new QHBoxLayout;
  auto* whole = new QVBoxLayout;
  whole->addWidget(new QLabel(QStringLiteral("整场地址（依次分配空闲名额）："), runBox));
  wholeQr = new QLabel(runBox);
  wholeQr->setObjectName(QStringLiteral("wholeQr"));
  wholeText = new QLabel(runBox);
  wholeText->setObjectName(QStringLiteral("wholeText"));
  wholeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  wholeText->setWordWrap(true);
  whole->addWidget(wholeQr);
  whole->addWidget(wholeText);
  whole->addStretch();
  auto* one = new QVBoxLayout;
  one->addWidget(new QLabel(QStringLiteral("所选名额的地址："), runBox));
  placeQr = new QLabel(runBox);
  placeQr->setObjectName(QStringLiteral("placeQr"));
  placeText = new QLabel(runBox);
  placeText->setObjectName(QStringLiteral("placeText"));
  placeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  placeText->setWordWrap(true);
  one->addWidget(placeQr);
  one->addWidget(placeText);
  one->addStretch();
  codes->addLayout(whole);
  codes->addLayout(one);
  placeGrid = new QTableWidget(0, 3, runBox);
  placeGrid->setObjectName(QStringLiteral("placeGrid"));
  placeGrid->setHorizontalHeaderLabels({QStringLiteral("名额"), QStringLiteral("受试者"), QStringLiteral("状态")});
  placeGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  placeGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  placeGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  placeGrid->verticalHeader()->hide();
  placeGrid->horizontalHeader()->setStretchLastSection(true);
  auto* middle = new QHBoxLayout;
  middle->addWidget(placeGrid, 1);
  middle->addLayout(codes);
  run->addLayout(middle, 1);
  auto* buttons = new QHBoxLayout;
  reissueButton = new QPushButton(QStringLiteral("重新发放此名额"), runBox);
  reissueButton->setObjectName(QStringLiteral("reissueButton"));
  reissueButton->setToolTip(QStringLiteral("受试者的页面丢失时：换一个新地址，已答的题目保留，旧地址作废"));
  abandonButton = new QPushButton(QStringLiteral("放弃此名额"), runBox);
  abandonButton->setObjectName(QStringLiteral("abandonButton"));
  closeButton = new QPushButton(QStringLiteral("关闭施测"), runBox);
  closeButton->setObjectName(QStringLiteral("closeButton"));
  closeButton->setToolTip(QStringLiteral("停止网页服务；未完成的名额保留，可稍后继续"));
  sheetButton = new QPushButton(QStringLiteral("保存二维码页（PDF）…"), runBox);
  sheetButton->setObjectName(QStringLiteral("sheetButton"));
  sheetButton->setToolTip(QStringLiteral("整场地址和尚未发放的名额的地址，每页十二个，打印后分发"));
  buttons->addWidget(sheetButton);
  buttons->addWidget(reissueButton);
  buttons->addWidget(abandonButton);
  buttons->addStretch();
  buttons->addWidget(closeButton);
  run->addLayout(buttons);
  layout->addWidget(runBox, 1);
  runBox->hide();

  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &frmmmpiSitting::refresh);
  soon_ = new QTimer(this);
  soon_->setSingleShot(true);
  soon_->setInterval(200);
  connect(soon_, &QTimer::timeout, this, &frmmmpiSitting::refresh);
  connect(openButton, &QPushButton::clicked, this, &frmmmpiSitting::openNew);
  connect(reopenButton, &QPushButton::clicked, this, &frmmmpiSitting::reopen);
  connect(closeButton, &QPushButton::clicked, this, &frmmmpiSitting::closeSitting);
  connect(abandonButton, &QPushButton::clicked, this, &frmmmpiSitting::abandonCurrent);
  connect(reissueButton, &QPushButton::clicked, this, &frmmmpiSitting::reissueCurrent);
  connect(sheetButton, &QPushButton::clicked, this, &frmmmpiSitting::saveSheet);
  connect(placeGrid, &QTableWidget::itemSelectionChanged, this, &frmmmpiSitting::showPlace);
  fillUnfinished();
  resize(860, 640);
}

frmmmpiSitting::~frmmmpiSitting() = default;

void frmmmpiSitting::fillUnfinished() {
  unfinishedCombo->clear();
  for (const Info& i : Store::unfinished())
    unfinishedCombo->addItem(QStringLiteral("%1（%2 个名额未完成，%3 开设）")
                                 .arg(i.name)
                                 .arg(i.open)
                                 .arg(i.opened.toLocalTime().toString(QStringLiteral("yyyy.MM.dd HH:mm"))),
                             i.id);
  reopenButton->setEnabled(unfinishedCombo->count() > 0);
}

bool frmmmpiSitting::openNew() {
  QString error;
  const qint64 id =
      Store::create(nameText->text(), placesBox->value(), sourceText->text(), Accounts::current().name, &error);
  if (id == 0) {
    Dialogs::message(this, error, QStringLiteral("团体施测"), Dialogs::Icon::Warning);
    return false;
  }
  return start(id);
}

bool frmmmpiSitting::reopen() {
  if (unfinishedCombo->currentIndex() < 0) return false;
  return start(unfinishedCombo->currentData().toLongLong());
}

bool frmmmpiSitting::start(qint64 sitting) {
  QString error;
  address_ = QHostAddress(addressCombo->currentData().toString());
  std::unique_ptr<Live> live = Live::open(sitting, &error);
  if (!live) {
    Dialogs::message(this, error, QStringLiteral("团体施测"), Dialogs::Icon::Warning);
    return false;
  }
  auto server = std::make_unique<Server>(live.get());
  fingerprintLabel->hide();
  if (httpsBox->isChecked()) {
    const std::optional<Identity> identity = serverIdentity(&error);
    if (!identity) {
      Dialogs::message(this, error, QStringLiteral("团体施测"), Dialogs::Icon::Warning);
      return false;
    }
    server->setIdentity(*identity);
    fingerprintLabel->setText(QStringLiteral("证书指纹（SHA-256，供核对）：") + fingerprint(identity->certificate));
    fingerprintLabel->show();
  }
  if (!server->start({address_}, settingsPort(), &error)) {
    Dialogs::message(this, error, QStringLiteral("团体施测"), Dialogs::Icon::Warning);
    return false;
  }
  live_ = std::move(live);
  server_ = std::move(server);
  // Forty phones answer many times a second: the list follows within a moment, not at every answer.
  connect(live_.get(), &Live::placeChanged, this, [this] {
    if (!soon_->isActive()) soon_->start();
  });
  titleLabel->setText(QStringLiteral("<b>%1</b>　%2 个名额　网页服务：%3")
                          .arg(live_->info().name.toHtmlEscaped())
                          .arg(live_->info().places)
                          .arg(base()));
  wholeQr->setPixmap(qrPixmap(wholeAddress(), 4));
  wholeText->setText(wholeAddress());
  openBox->hide();
  runBox->show();
  placeGrid->setRowCount(0);
  refresh();
  placeGrid->selectRow(0);
  timer_->start();
  return true;
}

QString frmmmpiSitting::base() const {
  return server_ ? baseUrl(address_, server_->port(), server_->https()) : QString();
}

QString frmmmpiSitting::wholeAddress() const {
  return live_ ? base() + QStringLiteral("/s/") + live_->wholeToken() : QString();
}

QString frmmmpiSitting::placeAddress(qint64 place) const {
  const QString token = live_ ? live_->placeToken(place) : QString();
  return token.isEmpty() ? QString() : base() + QStringLiteral("/p/") + token;
}

qint64 frmmmpiSitting::currentPlace() const {
  const int row = placeGrid->currentRow();
  const QTableWidgetItem* item = row >= 0 ? placeGrid->item(row, 0) : nullptr;
  return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

void frmmmpiSitting::refresh() {
  if (!live_) return;
  const QList<Place> places = live_->places();
  placeGrid->setRowCount(int(places.size()));
  // An operator who may not see records sees each place by its number and state only.
  const bool seeRecords = Accounts::allows(Accounts::current().role, Accounts::Right::SeeRecords);
  for (int r = 0; r < places.size(); ++r) {
    const Place& p = places[r];
    const QString cells[3] = {QStringLiteral("第 %1 号").arg(p.number), seeRecords ? p.subject.name : QString(),
                              stateText(p, seeRecords)};
    for (int c = 0; c < 3; ++c) {
      QTableWidgetItem* item = placeGrid->item(r, c);
      if (!item) placeGrid->setItem(r, c, item = new QTableWidgetItem);
      if (item->text() != cells[c]) item->setText(cells[c]);
    }
    placeGrid->item(r, 0)->setData(Qt::UserRole, p.id);
  }
  showPlace();
}

void frmmmpiSitting::showPlace() {
  const qint64 id = currentPlace();
  const std::optional<Place> p = id ? Store::place(id) : std::nullopt;
  const bool open = p && !closed(p->state);
  const bool seeRecords = Accounts::allows(Accounts::current().role, Accounts::Right::SeeRecords);
  abandonButton->setEnabled(open);
  reissueButton->setEnabled(open && live_ && live_->mayReissue());
  const QString address = id ? placeAddress(id) : QString();
  if (!p) {
    placeQr->clear();
    placeText->clear();
  } else if (!open) {
    placeQr->clear();
    placeText->setText(QStringLiteral("第 %1 号：%2，地址已失效。").arg(p->number).arg(stateText(*p, seeRecords)));
  } else if (address.isEmpty()) {
    placeQr->clear();
    placeText->setText(QStringLiteral("第 %1 号的地址已在受试者手中（%2）。页面丢失时可“重新发放此名额”。")
                           .arg(p->number)
                           .arg(stateText(*p, seeRecords)));
  } else if (placeText->text() != QStringLiteral("第 %1 号：").arg(p->number) + address) {
    placeQr->setPixmap(qrPixmap(address, 4));
    placeText->setText(QStringLiteral("第 %1 号：").arg(p->number) + address);
  }
}

void frmmmpiSitting::abandonCurrent() {
  const qint64 id = currentPlace();
  if (!id || !live_) return;
  const std::optional<Place> p = Store::place(id);
  if (!p) return;
  if (!Dialogs::confirm(this,
                        QStringLiteral("放弃第 %1 号名额？\n\n它的地址将作废，已答的题目留在数据库中，但不会生成档案。")
                            .arg(p->number),
                        QStringLiteral("团体施测")))
    return;
  QString error;
  if (!live_->abandon(id, &error)) Dialogs::message(this, error, QStringLiteral("团体施测"), Dialogs::Icon::Warning);
  refresh();
}

void frmmmpiSitting::reissueCurrent() {
  const qint64 id = currentPlace();
  if (!id || !live_) return;
  QString error;
  if (live_->reissue(id, &error).isEmpty())
    Dialogs::message(this, error, QStringLiteral("团体施测"), Dialogs::Icon::Warning);
  placeText->clear();
  refresh();
}

bool frmmmpiSitting::saveSheet() {
  if (!live_) return false;
  QList<SheetCode> codes{{QStringLiteral("整场（依次分配名额）"), wholeAddress()}};
  for (const Place& p : live_->places())
    if (const QString a = placeAddress(p.id); !a.isEmpty() && !closed(p.state) && !p.handedOut)
      codes.append({QStringLiteral("第 %1 号").arg(p.number), a});
  const QString path = Dialogs::saveFile(this, QStringLiteral("保存二维码页"),
                                         QDir::home().filePath(live_->info().name + QStringLiteral("-二维码.pdf")),
                                         QStringLiteral("PDF 文件 (*.pdf)"));
  if (path.isEmpty()) return false;
  QString error;
  if (!writeCodeSheet(path, live_->info().name, codes, &error)) {
    Dialogs::message(this, error, QStringLiteral("团体施测"), Dialogs::Icon::Warning);
    return false;
  }
  Dialogs::message(this,
                   QStringLiteral("已保存 %1 个地址的二维码：%2").arg(codes.size()).arg(QDir::toNativeSeparators(path)),
                   QStringLiteral("团体施测"));
  return true;
}

void frmmmpiSitting::closeSitting() {
  timer_->stop();
  soon_->stop();
  server_.reset();
  live_.reset();
  runBox->hide();
  openBox->show();
  fillUnfinished();
}

void frmmmpiSitting::closeEvent(QCloseEvent* event) {
  // The window is the only way to the sitting's progress and to 关闭施测: closed by its close box
  // while phones are answering, it asks first, then ends the sitting as 关闭施测 does.
  if (live_ && !Dialogs::confirm(this,
                                 QStringLiteral("“%1”正在施测。关闭窗口将同时关闭施测：网页服务停止，受试者的"
                                                "手机不能再作答（已答的题目都已保存，以后可以“继续这次施测”）。"
                                                "\n\n关闭施测并关闭窗口吗？")
                                     .arg(live_->info().name),
                                 QStringLiteral("团体施测"))) {
    event->ignore();
    return;
  }
  closeSitting();
  QWidget::closeEvent(event);
}

void openGroupSitting() {
  if (mayDo(Accounts::Right::RunTest)) WindowRegistry::open<frmmmpiSitting>();
}
