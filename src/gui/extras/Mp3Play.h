// The MP3 player of the main window over QMediaPlayer, in the player's own units: positions are MP3
// frames of kMp3UnitMs milliseconds, commands answer with a status number (0 = carried out).
#pragma once

#include <QObject>
#include <QString>

class QAudioOutput;
class QMediaPlayer;

constexpr float kMp3UnitMs = 26.12f;  // one MPEG-1 Layer III frame at 44.1 kHz: 1152 samples

// Qt's GStreamer backend; set before the first media player of the process is made.
void selectMediaBackend();

struct Mp3PositionTexts {
  QString position;  // Text2: "p of length"
  QString elapsed;   // Text3: "s sec"
};
// The displays of a position report: s = round-half-even(unit × p) ÷ 1000, remainder dropped.
Mp3PositionTexts mp3PositionTexts(qint32 position, qint32 length, float unitMs);

class Mp3Play : public QObject {
  Q_OBJECT

 public:
  enum Status { Done = 0, NoFile = 1, Unplayable = 2 };

  explicit Mp3Play(QObject* parent = nullptr);
  ~Mp3Play() override;

  int Open(const QString& path, const QString& unused);
  int Play();
  int Pause();
  int Stop();
  qint32 Length() const;       // the file's length in units; 0 until the file is loaded
  float UnitDuration() const;  // milliseconds per unit
  void Seek(qint32 from, qint32 to);

  QMediaPlayer* mediaPlayer() const { return player_; }

 signals:
  void position(qint32 unit);  // while playing
  void lengthKnown(qint32 units);
  void threadEnded();  // the end of the file, or a file that cannot be played

 private:
  QMediaPlayer* player_;
  QAudioOutput* audio_;
  bool opened_ = false;
  bool failed_ = false;
};
