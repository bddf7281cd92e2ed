// The program's speech engine on this machine: speech-dispatcher with espeak-ng's Mandarin voice.
#include "gui/kit/QtSpeech.h"

#include <gtest/gtest.h>
#include <QTextToSpeech>

TEST(QtSpeech, FindsAMandarinVoiceAndReadsWithoutBlocking) {
  QtSpeech speech;
  ASSERT_EQ(speech.unavailableReason(), QString());
  const QStringList voices = speech.voices();
  ASSERT_FALSE(voices.isEmpty());
  EXPECT_TRUE(voices.first().contains(QLatin1String("Mandarin"))) << voices.first().toStdString();
  EXPECT_FALSE(voices.first().contains(QLatin1Char('+')));  // a plain voice before its variants
  for (const QString& v : voices) EXPECT_FALSE(v.contains(QLatin1String("Cantonese"))) << v.toStdString();
  // say() hands the text over and returns; stop() cuts it off.
  speech.say(QStringLiteral("我喜欢在早晨散步。"), voices.last(), -2, 80);
  speech.stop();
}
