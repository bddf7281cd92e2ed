// How the windows a subject sees are shown and read aloud: the settings table's keys as numbers and switches.
#pragma once

#include <QString>

namespace AccessSettings {

// The item window's size: the design size (100), one and a half (150), twice (200), or the whole screen (0).
enum class Print { Design = 100, Large = 150, Larger = 200, FullScreen = 0 };
Print itemPrint();  // setting ItemPrint, default Design
void setItemPrint(Print print);
double printFactor(Print print);  // 1, 1.5, 2; 0 for the whole screen

bool highContrast();  // setting HighContrast: dark text on white in the subject's windows; default off
void setHighContrast(bool on);

bool readEveryItem();  // setting ReadEveryItem: each item is read aloud as it is shown; default off
void setReadEveryItem(bool on);
QString voice();  // setting SpeechVoice: a voice name; "" for the engine's first Chinese voice
void setVoice(const QString& name);
int rate();  // setting SpeechRate: -10 (slow) … 10 (fast); default -2, a little slower than speech
void setRate(int rate);
int volume();  // setting SpeechVolume: 0 … 100; default 80
void setVolume(int volume);

}  // namespace AccessSettings
