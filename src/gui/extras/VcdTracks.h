// The playable files of a video CD: the tracks in its MPEGAV folder, or the video files of a folder.
#pragma once

#include <QString>
#include <QStringList>

// True for the names a video CD's player takes: .dat, .mpg, .mpeg, .mp4 in any case.
bool isVcdFileName(const QString& name);
// Full paths sorted by name; a folder holding MPEGAV/ gives that folder's tracks.
QStringList vcdTracks(const QString& folder);
