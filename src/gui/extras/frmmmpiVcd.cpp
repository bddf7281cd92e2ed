// VCD window: plays the tracks of a video CD (its folder) or a video file the user chooses.
#include "gui/extras/frmmmpiVcd.h"

#include "gui/extras/Mp3Play.h"
#include "gui/extras/VcdTracks.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Dialogs.h"

#include <QAudioOutput>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {
// Plays a list of video files one after another. chooseFile() and chooseFolder() hand their files
// to loadTracks(), which starts the first through playTrack(), and the end of a track starts the
// next until the list runs out. Rows of List1 and indexes of tracks_ must match, since the row is
// used to look up the file. The player's signals drive the slider and the time text, and failures
// meet in playbackFailed(), where failureShown_ limits them to one message per start.
QString clock(qint64 ms) {
  const qint64 s = ms / 1000;
  return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}
}  // namespace

frmmmpiVcd::frmmmpiVcd(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmmmpiVcd"));
  setWindowTitle(QStringLiteral("VCD播放"));
  resize(760, 560);
  lastDir_ = QDir::homePath();

  auto make = [this](const char* name, const QString& caption) { return makeButton(this, name, caption); };
  Command1 = make("Command1", QStringLiteral("打开文件..."));
  Command2 = make("Command2", QStringLiteral("打开文件夹..."));
  Command3 = make("Command3", QStringLiteral("播放"));
  Command4 = make("Command4", QStringLiteral("暂停"));
  Command5 = make("Command5", QStringLiteral("停止"));
  List1 = new QListWidget(this);
  List1->setObjectName(QStringLiteral("List1"));
  List1->setMaximumWidth(180);
  Video1 = new QVideoWidget(this);
  Video1->setObjectName(QStringLiteral("Video1"));
  Video1->setMinimumSize(320, 240);
  QPalette black = Video1->palette();
  black.setColor(QPalette::Window, Qt::black);
  Video1->setPalette(black);
  Video1->setAutoFillBackground(true);
  HScroll1 = new QSlider(Qt::Horizontal, this);
  HScroll1->setObjectName(QStringLiteral("HScroll1"));
  // The slider has nowhere to go until a duration is known.
  HScroll1->setRange(0, 0);
  Label1 = new QLabel(QStringLiteral("00:00 / 00:00"), this);
  Label1->setObjectName(QStringLiteral("Label1"));

  auto* picture = new QHBoxLayout;
  picture->addWidget(List1);
  picture->addWidget(Video1, 1);
  auto* position = new QHBoxLayout;
  position->addWidget(HScroll1, 1);
  position->addWidget(Label1);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {Command1, Command2}) buttons->addWidget(b);
  buttons->addStretch();
  for (QPushButton* b : {Command3, Command4, Command5}) buttons->addWidget(b);
  auto* column = new QVBoxLayout(this);
  column->addLayout(picture, 1);
  column->addLayout(position);
  column->addLayout(buttons);

  // Must precede the player, because Qt reads the variable when it loads its multimedia backend.
  selectMediaBackend();
  player_ = new QMediaPlayer(this);
  audio_ = new QAudioOutput(this);
  player_->setAudioOutput(audio_);
  player_->setVideoOutput(Video1);

  connect(Command1, &QPushButton::clicked, this, &frmmmpiVcd::chooseFile);
  connect(Command2, &QPushButton::clicked, this, &frmmmpiVcd::chooseFolder);
  connect(Command3, &QPushButton::clicked, this, &frmmmpiVcd::play);
  connect(Command4, &QPushButton::clicked, player_, &QMediaPlayer::pause);
  connect(Command5, &QPushButton::clicked, player_, &QMediaPlayer::stop);
  connect(List1, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { playTrack(List1->row(item)); });
  // sliderMoved comes only from the user's dragging, so the setValue() calls below do not cause
  // seeks. The slider counts seconds: 90 seeks to 90000 ms.
  connect(HScroll1, &QSlider::sliderMoved, this, [this](int s) { player_->setPosition(qint64(s) * 1000); });
  // Covers page and arrow steps. The signal comes before the slider's value changes, so
  // sliderPosition() is read, which already holds the new place; drags are left to sliderMoved.
  connect(HScroll1, &QSlider::actionTriggered, this, [this](int action) {
    if (action != QAbstractSlider::SliderMove) player_->setPosition(qint64(HScroll1->sliderPosition()) * 1000);
  });
  connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
    // Whole seconds, remainder dropped: 125400 ms gives a range of 0 to 125.
    HScroll1->setRange(0, int(ms / 1000));
    showTime();
  });
  connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
    // During a drag the handle is left alone, or playback would pull it from under the mouse.
    if (!HScroll1->isSliderDown()) HScroll1->setValue(int(ms / 1000));
    showTime();
  });
  connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::InvalidMedia) playbackFailed();
    // After the last track nothing more starts: with three tracks, row 2 gives 3, which is not
    // below 3.
    if (status == QMediaPlayer::EndOfMedia && List1->currentRow() + 1 < tracks_.size())
      playTrack(List1->currentRow() + 1);
  });
  // One bad file may be reported both here and as InvalidMedia; failureShown_ swallows the second
  // report.
  connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString&) {
    if (error != QMediaPlayer::NoError) playbackFailed();
  });
}

// Stopping can emit signals whose handlers use the slider and label, so it is done while these
// still exist.
frmmmpiVcd::~frmmmpiVcd() { player_->stop(); }

void frmmmpiVcd::closeEvent(QCloseEvent* event) {
  // Closing a window normally just hides it, so the sound would otherwise go on.
  player_->stop();
  event->accept();
}

void frmmmpiVcd::chooseFile() {
  const QString path =
      Dialogs::openFile(this, QStringLiteral("打开VCD文件"), lastDir_,
                        QStringLiteral("VCD文件 (*.dat *.DAT *.mpg *.MPG *.mpeg *.MPEG *.mp4 *.MP4);;所有文件 (*)"));
  if (path.isEmpty()) return;
  lastDir_ = QFileInfo(path).absolutePath();
  loadTracks({path});
}

void frmmmpiVcd::chooseFolder() {
  const QString dir = Dialogs::existingDirectory(this, QStringLiteral("选择VCD光盘或文件夹"), lastDir_);
  if (dir.isEmpty()) return;
  lastDir_ = dir;
  const QStringList tracks = vcdTracks(dir);
  // A folder without tracks leaves the present list and playback untouched, though it is
  // remembered for the next dialog.
  if (tracks.isEmpty()) {
    Dialogs::message(this, QStringLiteral("此文件夹中没有可播放的VCD文件（.dat、.mpg、.mp4）。"));
    return;
  }
  loadTracks(tracks);
}

void frmmmpiVcd::loadTracks(const QStringList& tracks) {
  tracks_ = tracks;
  List1->clear();
  for (const QString& t : tracks_) List1->addItem(QFileInfo(t).fileName());
  if (!tracks_.isEmpty()) playTrack(0);
}

void frmmmpiVcd::playTrack(int row) {
  if (row < 0 || row >= tracks_.size()) return;
  // Selected before the file is checked, because playbackFailed() takes the name for its message
  // from the current row.
  List1->setCurrentRow(row);
  // Each start may show one failure message of its own.
  failureShown_ = false;
  const QFileInfo file(tracks_.at(row));
  if (!file.isFile() || !file.isReadable()) {
    playbackFailed();
    return;
  }
  player_->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
  player_->play();
}

void frmmmpiVcd::play() {
  if (tracks_.isEmpty()) {
    Dialogs::message(this, QStringLiteral("请先打开VCD文件或文件夹。"));
    return;
  }
  // Three cases: with no source loaded, the selected track is started, or the first if none is
  // selected; after an error the message is shown again; otherwise playback resumes from a pause
  // or starts again after a stop.
  if (player_->source().isEmpty()) {
    playTrack(qMax(0, List1->currentRow()));
  } else if (player_->error() != QMediaPlayer::NoError) {
    failureShown_ = false;
    playbackFailed();
  } else {
    player_->play();
  }
}

void frmmmpiVcd::showTime() {
  // There is no hours field, so minutes run on: 65000 of 3725000 ms reads "01:05 / 62:05".
  Label1->setText(clock(player_->position()) + QStringLiteral(" / ") + clock(player_->duration()));
}

void frmmmpiVcd::playbackFailed() {
  if (failureShown_) return;
  // Set before stop(), so that a signal sent while stopping cannot lead to a second message.
  failureShown_ = true;
  const int row = List1->currentRow();
  // Fetched now and copied into the queued call, since the selection may have changed by the time
  // it runs.
  const QString name = row >= 0 && row < tracks_.size() ? QFileInfo(tracks_.at(row)).fileName() : QString();
  player_->stop();
  // Shown after the player's signal has returned, not inside it.
  QMetaObject::invokeMethod(
      this,
      [this, name] {
        Dialogs::message(this, QStringLiteral("无法播放文件“%1”：文件不存在、已损坏或格式不受支持。").arg(name));
      },
      Qt::QueuedConnection);
}
