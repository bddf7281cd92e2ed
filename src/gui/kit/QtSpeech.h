// The program's speech engine: Qt TextToSpeech (speech-dispatcher on Linux), Mandarin voices only; the
// program installs it behind the speech seam, so that the windows never name Qt TextToSpeech.
#pragma once

#include "gui/kit/Speech.h"

#include <QList>
#include <QVoice>
#include <memory>

class QTextToSpeech;

class QtSpeech : public Speech::Engine {
 public:
  QtSpeech();
  ~QtSpeech() override;
  QString unavailableReason() const override;
  QStringList voices() const override;
  void say(const QString& text, const QString& voice, int rate, int volume) override;
  void stop() override;

 private:
  void start() const;
  void use(const QVoice& voice) const;
  void reportFault(const QString& why);

  mutable bool started_ = false;
  mutable std::unique_ptr<QTextToSpeech> tts_;
  mutable QList<QVoice> voices_;  // the Mandarin voices, found once
  QString fault_;                 // what the engine reported while reading, as the reason shown
};
