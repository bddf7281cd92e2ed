// The program's speech engine on this machine: speech-dispatcher with espeak-ng's Mandarin voice.
#include "gui/kit/QtSpeech.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <csignal>

namespace {
// speech-dispatcher is started by the engine and outlives the test; the server this test started (its
// pid file is in the test's private runtime folder) and its voice module are ended with it. Without a
// sound device the server no longer answers SIGTERM, hence SIGKILL.
struct StopServer {
  ~StopServer() {
    const QString dir = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("speech-dispatcher"));
    QFile pid(dir + QStringLiteral("/pid/speech-dispatcher.pid"));
    bool ok = false;
    const int id = pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed().toInt(&ok) : 0;
    if (!ok || id <= 1) return;
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(id));
    if (children.open(QIODevice::ReadOnly))
      for (const QByteArray& child : children.readAll().split(' '))
        if (child.trimmed().toInt() > 1) ::kill(child.trimmed().toInt(), SIGKILL);
    ::kill(id, SIGKILL);
  }
};
}  // namespace

TEST(QtSpeech, FindsAMandarinVoiceSaysWhetherItCanBeHeardAndReadsWithoutBlocking) {
  StopServer stop;
  QtSpeech speech;
  // Without a sound device the engine would take the text and nothing be heard: the reason says so.
  if (QMediaDevices::audioOutputs().isEmpty())
    EXPECT_EQ(speech.unavailableReason(),
              QStringLiteral("本机没有可用的音频输出设备（声卡、耳机或音箱），朗读听不到。"));
  else
    EXPECT_EQ(speech.unavailableReason(), QString());
  const QStringList voices = speech.voices();
  ASSERT_FALSE(voices.isEmpty());
  EXPECT_TRUE(voices.first().contains(QLatin1String("Mandarin"))) << voices.first().toStdString();
  EXPECT_FALSE(voices.first().contains(QLatin1Char('+')));  // a plain voice before its variants
  for (const QString& v : voices) EXPECT_FALSE(v.contains(QLatin1String("Cantonese"))) << v.toStdString();
  // say() hands the text over and returns; stop() cuts it off.
  speech.say(QStringLiteral("我喜欢在早晨散步。"), voices.last(), -2, 80);
  speech.stop();
}
