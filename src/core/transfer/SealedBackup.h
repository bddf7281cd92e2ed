// A backup protected by a passphrase: the files of a backup folder sealed into one file that only the
// passphrase opens, every part of it authenticated so that a changed byte is found.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>

namespace SealedBackup {

// The sealed file's name inside a backup folder.
QString fileName();
// True when the backup folder holds a sealed file (and so needs its passphrase).
bool isSealed(const QString& folder);

// The shortest passphrase a backup is sealed with, and the message when a passphrase is too short.
inline constexpr int kShortest = 8;
QString tooShort();

// The cost of the key derivation for the files sealed from now on (each file keeps its own in its
// header): by default libsodium's moderate level, about a second and 256 MiB, which is also the most
// a sealed file may ask for when it is opened. Tests lower it.
void setCost(unsigned long long opsLimit, std::size_t memLimit);

// Seals the files `names` of the folder `from` into `to`, a new file that appears whole or not at all
// (written under a temporary name, synced, renamed). The key comes from the passphrase by Argon2id
// with a random salt kept in the file's header.
bool seal(const QString& from, const QStringList& names, const QString& to, const QString& passphrase, QString* error);

// Opens the sealed file into the empty folder `into`, checking every part and the end of the stream;
// only when all of it is sound are the files there. On a wrong passphrase, a changed byte or a cut-off
// file, false with a Chinese message and `into` emptied again.
bool open(const QString& sealed, const QString& into, const QString& passphrase, QString* error);

}  // namespace SealedBackup
