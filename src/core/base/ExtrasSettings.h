// The addresses and texts of the extras: settings in the user's settings file, with defaults of our own.
#pragma once

#include <QString>

namespace ExtrasSettings {

QString homePageUrl();         // HomePageUrl
QString softwarePageUrl();     // SoftwarePageUrl
QString upgradePageUrl();      // UpgradePageUrl
QString forumUrl();            // ForumUrl
QString partnerSiteUrl();      // PartnerSiteUrl
QString contactMailAddress();  // ContactMailAddress
QString upgradeMessage();      // UpgradeMessage: the one line of the "提示" box before the upgrade page

QString applicationTitle();    // ApplicationTitle: ends the About box's caption
QString aboutProductLine();    // AboutProductLine
QString aboutVersionLine();    // AboutVersionLine
QString aboutPublisherLine();  // AboutPublisherLine
QString aboutWebLine();        // AboutWebLine (defaults to the home page)
QString aboutMailLine();       // AboutMailLine (defaults to the contact address)

QString systemInfoViewer();  // SystemInfoViewer: a program name or path; "" = look on PATH
QString soundFont();         // SoundFont: the General MIDI sound font of the background music
QString midiAudioDriver();   // MidiAudioDriver: a FluidSynth audio driver; "" = try the usual ones

}  // namespace ExtrasSettings
