// Making the key and certificate with OpenSSL; Qt reads them back as PEM.
#include "sitting/Certificate.h"

#include "core/base/WholeFile.h"
#include "core/store/DataFolder.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <memory>

namespace Sitting {
namespace {
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

QByteArray bioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return QByteArray(data, int(size));
}

// Both files 0600, like every file of the data folder.
bool writeWhole(const QString& path, const QByteArray& text, QString* error) {
  return WholeFile::writeAll(path, text, error);
}
}  // namespace

std::optional<Identity> makeIdentity(const QStringList& addresses, QString* error) {
  auto fail = [&](const char* what) {
    if (error) *error = QStringLiteral("无法生成 HTTPS 证书（%1）。").arg(QLatin1String(what));
    return std::nullopt;
  };
  Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
  if (!key) return fail("key");
  Owned<X509, X509_free> cert(X509_new());
  if (!cert) return fail("certificate");
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) return fail("serial");
  serial[0] &= 0x7f;
  Owned<BIGNUM, BN_free> bn(BN_bin2bn(serial, sizeof serial, nullptr));
  BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()));
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("MMPI-399 group sitting"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  QStringList alt;
  for (const QString& a : addresses)
    alt << (QHostAddress(a).isNull() ? QStringLiteral("DNS:") : QStringLiteral("IP:")) + a;
  if (!alt.isEmpty()) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    const QByteArray value = alt.join(QLatin1Char(',')).toLatin1();
    Owned<X509_EXTENSION, X509_EXTENSION_free> ext(
        X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, value.constData()));
    if (!ext || !X509_add_ext(cert.get(), ext.get(), -1)) return fail("addresses");
  }
  if (!X509_sign(cert.get(), key.get(), EVP_sha256())) return fail("signature");
  Owned<BIO, BIO_free_all> keyBio(BIO_new(BIO_s_mem())), certBio(BIO_new(BIO_s_mem()));
  if (!PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ||
      !PEM_write_bio_X509(certBio.get(), cert.get()))
    return fail("PEM");
  Identity id{QSslCertificate(bioText(certBio.get()), QSsl::Pem), QSslKey(bioText(keyBio.get()), QSsl::Ec, QSsl::Pem)};
  if (id.certificate.isNull() || id.key.isNull()) return fail("read back");
  return id;
}

std::optional<Identity> serverIdentity(QString* error) {
  const QString certPath = DataFolder::file(QStringLiteral("sitting-cert.pem"));
  const QString keyPath = DataFolder::file(QStringLiteral("sitting-key.pem"));
  QFile certFile(certPath), keyFile(keyPath);
  if (certFile.exists() && keyFile.exists()) {
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
      if (error) *error = QStringLiteral("无法读取 HTTPS 证书 %1。").arg(certPath);
      return std::nullopt;
    }
    Identity id{QSslCertificate(certFile.readAll(), QSsl::Pem), QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem)};
    if (!id.certificate.isNull() && !id.key.isNull()) return id;
    if (error) *error = QStringLiteral("HTTPS 证书 %1 或其密钥已损坏；删除这两个文件后程序会重新生成。").arg(certPath);
    return std::nullopt;
  }
  std::optional<Identity> made = makeIdentity({}, error);
  if (!made) return std::nullopt;
  // The key first: a certificate is never left without its key.
  if (!writeWhole(keyPath, made->key.toPem(), error) || !writeWhole(certPath, made->certificate.toPem(), error))
    return std::nullopt;
  return made;
}

QString fingerprint(const QSslCertificate& certificate) {
  const QByteArray hex = certificate.digest(QCryptographicHash::Sha256).toHex().toUpper();
  QStringList pairs;
  for (int i = 0; i < hex.size(); i += 2) pairs << QString::fromLatin1(hex.mid(i, 2));
  return pairs.join(QLatin1Char(':'));
}

}  // namespace Sitting
