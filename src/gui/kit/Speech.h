// The seam for reading texts aloud: the program installs a speech engine at start-up, a test a
// recorder; with none installed nothing can be read aloud and the windows say why.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace Speech {

// Says that unavailableReason() may have changed: the engine met a fault while reading (no sound to
// be heard), and the windows that offer reading say so at once.
class Notifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 signals:
  void changed();
};
Notifier& notifier();

class Engine {
 public:
  virtual ~Engine() = default;
  // Why nothing can be read aloud or heard (no engine, no Chinese voice, no sound device, a fault the
  // engine reported while reading), in Chinese; "" when it can.
  virtual QString unavailableReason() const = 0;
  // The Chinese voices the engine offers, by name.
  virtual QStringList voices() const = 0;
  // Starts reading and returns at once; a text still being read is cut off first.
  virtual void say(const QString& text, const QString& voice, int rate, int volume) = 0;
  virtual void stop() = 0;
};

// The engine in use; nullptr restores none. The engine must outlive its use.
void install(Engine* engine);
Engine* engine();

// "" when a text can be read aloud, else the reason to show beside the disabled control.
QString unavailableReason();
// Reads the text with the voice, rate and volume of the settings; nothing when it cannot.
void say(const QString& text);
void stop();

// What a test installs: every text sent is kept; reason is what unavailableReason() answers.
struct Recorder : Engine {
  QStringList said;
  QString reason;
  QStringList voiceNames{QStringLiteral("普通话")};
  QString lastVoice;
  int lastRate = 0, lastVolume = 0, stops = 0;

  QString unavailableReason() const override { return reason; }
  QStringList voices() const override { return voiceNames; }
  void say(const QString& text, const QString& voice, int rate, int volume) override {
    said << text;
    lastVoice = voice;
    lastRate = rate;
    lastVolume = volume;
  }
  void stop() override { ++stops; }
  // The engine reports a fault while reading, as the real one does when its sound cannot be heard.
  void fail(const QString& why) {
    reason = why;
    emit notifier().changed();
  }
};

}  // namespace Speech
