// Writes an MP3 file of silent frames (MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, mono) for tests.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

inline bool writeSilentMp3(const QString& path, int frames) {
  QByteArray frame(417, '\0');  // 144 × 128000 ÷ 44100 bytes, no padding; empty side info = silence
  frame[0] = char(0xFF);
  frame[1] = char(0xFB);
  frame[2] = char(0x90);
  frame[3] = char(0xC0);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  for (int i = 0; i < frames; ++i) f.write(frame);
  return f.error() == QFile::NoError;
}
