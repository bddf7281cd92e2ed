// Qt TextToSpeech behind the speech seam. Only Mandarin voices count: an item read by an English
// voice would be noise to the subject.
#include "gui/kit/QtSpeech.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTextToSpeech>
#include <QVoice>
#include <algorithm>

namespace {
// Mandarin voices. Some engines give Mandarin a language code Qt does not know ("cmn" under
// speech-dispatcher), so that its voices stand under the C locale and only their names say what they are.
bool mandarin(const QVoice& v) {
  if (v.locale().language() == QLocale::Chinese) return true;
  return v.locale().language() == QLocale::C &&
         (v.name().contains(QLatin1String("Mandarin")) || v.name().startsWith(QLatin1String("cmn")));
}
}  // namespace

QtSpeech::QtSpeech() = default;

// The engine is started when it is first needed, not at the program's start: speech-dispatcher may
// take a moment to come up, and most sessions never read aloud.
void QtSpeech::start() const {
  if (started_) return;
  started_ = true;
  if (QTextToSpeech::availableEngines().isEmpty()) return;
  tts_ = std::make_unique<QTextToSpeech>();
  if (tts_->state() == QTextToSpeech::Error) return;
  for (const QLocale& l : tts_->availableLocales()) {
    if (l.language() != QLocale::Chinese && l.language() != QLocale::C) continue;
    tts_->setLocale(l);
    for (const QVoice& v : tts_->availableVoices())
      if (mandarin(v) && !voices_.contains(v)) voices_ << v;
  }
  // The plain voices before their variants ("…+Annie").
  std::stable_sort(voices_.begin(), voices_.end(), [](const QVoice& a, const QVoice& b) {
    return !a.name().contains(QLatin1Char('+')) && b.name().contains(QLatin1Char('+'));
  });
  if (!voices_.isEmpty()) use(voices_.first());
  // A fault while reading (the engine could not open its sound output, say) is shown where reading is
  // offered, instead of silence.
  auto* self = const_cast<QtSpeech*>(this);
  QObject::connect(tts_.get(), &QTextToSpeech::errorOccurred, tts_.get(),
                   [self](QTextToSpeech::ErrorReason, const QString& why) { self->reportFault(why); });
  QObject::connect(tts_.get(), &QTextToSpeech::stateChanged, tts_.get(), [self](QTextToSpeech::State state) {
    if (state == QTextToSpeech::Error) self->reportFault(self->tts_->errorString());
  });
}

void QtSpeech::reportFault(const QString& why) {
  const QString reason = QStringLiteral("朗读听不到：语音引擎报告故障（%1）。请检查音频设备后重新启动程序。")
                             .arg(why.trimmed().isEmpty() ? QStringLiteral("未说明原因") : why.trimmed());
  if (fault_ == reason) return;
  fault_ = reason;
  emit Speech::notifier().changed();
}

void QtSpeech::use(const QVoice& voice) const {
  if (tts_->locale() != voice.locale()) tts_->setLocale(voice.locale());
  if (tts_->voice() != voice) tts_->setVoice(voice);
}

QtSpeech::~QtSpeech() = default;

QString QtSpeech::unavailableReason() const {
  // The engine takes the text even when nothing can play it, and only its own log says so.
  if (QMediaDevices::audioOutputs().isEmpty())
    return QStringLiteral("本机没有可用的音频输出设备（声卡、耳机或音箱），朗读听不到。");
  start();
  if (!tts_) return QStringLiteral("本机没有安装语音引擎（speech-dispatcher），不能朗读题目。");
  if (tts_->state() == QTextToSpeech::Error) return QStringLiteral("语音引擎不能使用：%1").arg(tts_->errorString());
  if (voices_.isEmpty()) return QStringLiteral("语音引擎中没有中文（普通话）语音，请安装 espeak-ng 的普通话语音。");
  return fault_;
}

QStringList QtSpeech::voices() const {
  start();
  QStringList names;
  for (const QVoice& v : voices_) names << v.name();
  return names;
}

void QtSpeech::say(const QString& text, const QString& voice, int rate, int volume) {
  start();
  if (!tts_ || voices_.isEmpty()) return;
  QVoice chosen = voices_.first();
  for (const QVoice& v : voices_)
    if (v.name() == voice) chosen = v;
  use(chosen);
  tts_->setRate(rate / 10.0);
  tts_->setVolume(volume / 100.0);
  // say() hands the text to the engine and returns; the engine cuts off what it was reading.
  tts_->say(text);
}

void QtSpeech::stop() {
  if (tts_) tts_->stop();
}
