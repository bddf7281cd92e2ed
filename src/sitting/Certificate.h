// The certificate a sitting's HTTPS server shows: made by the program on first use (an elliptic-curve
// key and a certificate signed by itself), kept in the data folder, the key readable by its owner only.
#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <optional>

namespace Sitting {

struct Identity {
  QSslCertificate certificate;
  QSslKey key;
};

// The data folder's certificate and key, made first when there are none (each file written whole or
// not at all). Nothing, with a Chinese reason, when they cannot be read or made.
std::optional<Identity> serverIdentity(QString* error = nullptr);
// A new certificate and key for these host addresses (the names phones see), valid ten years.
std::optional<Identity> makeIdentity(const QStringList& addresses, QString* error = nullptr);
// "AB:12:…": the SHA-256 fingerprint of the certificate, for the IT person to compare on a phone.
QString fingerprint(const QSslCertificate& certificate);

}  // namespace Sitting
