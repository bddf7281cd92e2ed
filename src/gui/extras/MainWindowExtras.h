// The extras of the main window: the help, link, music, MP3, VCD and About commands wired to its
// controls (found by object name), the scrolling banner and the animation area.
#pragma once

#include "gui/extras/Banner.h"

#include <QObject>
#include <QPointer>
#include <QString>

class BackgroundMusic;
class Mp3Play;
class QAbstractButton;
class QAbstractSlider;
class QLabel;
class QLineEdit;
class QMovie;
class QTimer;
class QWidget;

class MainWindowExtras : public QObject {
  Q_OBJECT

 public:
  // The extras of this main window; made on first use when create is true.
  static MainWindowExtras* of(QWidget* mainWindow, bool create = false);

  // Connects the commands and runs the extras' part of the main window's load handling.
  void attach();
  // Both banner copies to the right edge, copy 0 moving.
  void restartBanner();
  void bannerTick();
  // The main window unloads: the animation is set again, the music device closed.
  void unloading();

  BackgroundMusic* music() const { return music_; }
  Mp3Play* mp3();
  const Banner& banner() const { return banner_; }
  QMovie* movie() const { return movie_; }

  // The MP3 commands of the window.
  void chooseMp3();
  void playMp3();
  void showMp3Position(qint32 unit);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit MainWindowExtras(QWidget* mainWindow);
  template <class T>
  T* control(const char* name) const;
  void findBanner();
  float bannerWidth() const;
  void showBanner();
  void clickable(const char* name);

  QWidget* main_;
  QPointer<QLabel> label6_[2];
  Banner banner_;
  BackgroundMusic* music_;
  Mp3Play* mp3_ = nullptr;
  QMovie* movie_ = nullptr;
  QPointer<QLineEdit> text1_, text2_, text3_;
  QPointer<QAbstractSlider> hscroll1_;
  QPointer<QAbstractButton> command1_;
  QString mp3Dir_;
  bool attached_ = false;
};
