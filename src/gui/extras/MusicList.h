// The background-music files of the data folder.
#pragma once

#include <QString>
#include <QStringList>

constexpr int kMaxMusicFiles = 200;

// Taken when the name's last three characters are exactly "MID", "mid", "RMI" or "rmi".
bool isMusicFileName(const QString& name);
// Full paths of the music files among the folder's ordinary files, in the folder's listing order;
// at most kMaxMusicFiles, further files are left out.
QStringList findMusic(const QString& folder);
