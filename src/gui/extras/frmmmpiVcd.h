// VCD window: plays the tracks of a video CD (its folder) or a video file the user chooses.
#pragma once

#include <QStringList>
#include <QWidget>

class QAudioOutput;
class QLabel;
class QListWidget;
class QMediaPlayer;
class QPushButton;
class QSlider;
class QVideoWidget;

class frmmmpiVcd : public QWidget {
  Q_OBJECT

 public:
  explicit frmmmpiVcd(QWidget* parent = nullptr);
  ~frmmmpiVcd() override;

  // Lists these files and starts the first.
  void loadTracks(const QStringList& tracks);
  void playTrack(int row);
  QMediaPlayer* mediaPlayer() const { return player_; }

  QPushButton *Command1, *Command2, *Command3, *Command4, *Command5;  // file, folder, play, pause, stop
  QListWidget* List1;
  QSlider* HScroll1;
  QLabel* Label1;  // elapsed and total time
  QVideoWidget* Video1;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void chooseFile();
  void chooseFolder();
  void play();
  void showTime();
  void playbackFailed();

  QMediaPlayer* player_;
  QAudioOutput* audio_;
  QStringList tracks_;
  QString lastDir_;
  bool failureShown_ = false;
};
