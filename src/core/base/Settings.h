// The user's settings: one table of keys with their defaults. Read afresh on every call, so an
// edited settings file takes effect without a restart.
#pragma once

#include <QString>

namespace Settings {

enum class Key {
  MainWindowCaption,  // the main window's caption
  BannerText,         // the scrolling line of the main window's bottom strip
  HomePageUrl,
  SoftwarePageUrl,
  UpgradePageUrl,
  ForumUrl,
  PartnerSiteUrl,
  ContactMailAddress,
  UpgradeMessage,    // the one line of the "提示" box before the upgrade page
  PublisherName,     // the credit line of the statistics printout
  ApplicationTitle,  // ends the About box's caption
  AboutProductLine,
  AboutVersionLine,  // defaults to the project's version
  AboutPublisherLine,
  AboutWebLine,        // defaults to the home page
  AboutMailLine,       // defaults to the contact address
  SystemInfoViewer,    // a program name or path; "" = look on PATH
  SoundFont,           // the General MIDI sound font of the background music
  MidiAudioDriver,     // a FluidSynth audio driver; "" = try the usual ones
  ScreeningThreshold,  // the Chinese T-score from which the screening list names a clinical scale
  LocalNormSet,        // the local norm set that gives reports a third T row; "" = none
  PaperClerk,          // who types paper answer sheets; "" = the login name
  ItemPrint,           // the item window's size: 100, 150, 200 (per cent) or 0 (the whole screen)
  HighContrast,        // "true": dark text on white in the windows a subject sees
  ReadEveryItem,       // "true": each item is read aloud as it is shown
  SpeechVoice,         // a voice name; "" = the engine's first Mandarin voice
  SpeechRate,          // -10 (slow) … 10 (fast)
  SpeechVolume,        // 0 … 100
  FkUpperBound,        // an F−K index above this may be over-reporting
  FkLowerBound,        // an F−K index below this may be under-reporting
  IdleLockMinutes,     // with accounts in use, the seat locks after this many minutes without input; 0 = never
  SittingPort,         // the port a group sitting's web server listens on
  SittingHttps,        // "true": the sitting is served over HTTPS with the program's own certificate
  SubjectLock,         // "true": the item window locks the seat; "" = with accounts or in subject mode only
  SubjectMode,         // "true" / "false": 完  成 keeps the report for the operator; "" = while accounts are in use
  ConsentNotice,         // the notice the subject agrees to before the personal data; "" = the default text
  ConsentNoticeVersion,  // counts the notice's changes; 1 for the default
  RetentionYears,        // records are kept this many years after the test; "" = none (a store keeps its own)
  RetentionAction,       // what then happens to them: "delete" or "pseudonymise"
};

// The key's name in the settings file.
QString name(Key key);
// What the key gives when the settings file does not set it.
QString defaultText(Key key);
// The key's text: the settings file's, else the default.
QString text(Key key);
void setText(Key key, const QString& value);

}  // namespace Settings
