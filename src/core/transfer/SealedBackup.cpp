// The sealed file: a header in the clear, then libsodium's secretstream (XChaCha20-Poly1305) over the
// files one after another.
//
// Header, 100 bytes, numbers little-endian:
//   "MMPISEAL"  format version (u16)  key derivation (u8, 2 = Argon2id 1.3)  0 (u8)
//   opslimit (u64)  memlimit (u64)  salt (16)  secretstream header (24)
//   check (32): a keyed BLAKE2b of the 68 bytes before it, so a wrong passphrase is told apart from a
//   damaged file.
// Stream, in parts of 64 KiB (the last shorter and tagged final; the first authenticates the header):
//   'F' name length (u16) name (UTF-8) size (u64) bytes   ... one entry a file ...   'E'
#include "core/transfer/SealedBackup.h"

#include "core/base/WholeFile.h"
#include "core/store/FolderSwitch.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <memory>

namespace SealedBackup {
namespace {

constexpr char kMagic[8] = {'M', 'M', 'P', 'I', 'S', 'E', 'A', 'L'};
constexpr quint16 kVersion = 1;
constexpr quint8 kArgon2id = 2;
constexpr qsizetype kPart = 64 * 1024;
constexpr qsizetype kCheckBytes = 32;
constexpr qsizetype kCheckedBytes =
    8 + 2 + 1 + 1 + 8 + 8 + crypto_pwhash_SALTBYTES + crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr qsizetype kHeaderBytes = kCheckedBytes + kCheckBytes;
static_assert(crypto_pwhash_SALTBYTES == 16 && crypto_secretstream_xchacha20poly1305_HEADERBYTES == 24);
// The most a header may ask for: what this program writes (libsodium's moderate level, about a second).
// A header asking for more was changed, and is never trusted to stall the computer or exhaust its
// memory.
constexpr quint64 kMostOps = crypto_pwhash_OPSLIMIT_MODERATE;
constexpr quint64 kMostMemory = crypto_pwhash_MEMLIMIT_MODERATE;

unsigned long long g_ops = kMostOps;
std::size_t g_mem = kMostMemory;

QString native(const QString& p) { return QDir::toNativeSeparators(p); }

bool ready(QString* error) {
  if (sodium_init() < 0) {
    *error = QStringLiteral("加密库 libsodium 无法初始化。");
    return false;
  }
  return true;
}

// The stream key and the key of the header's check, from the passphrase. The passphrase's bytes are
// wiped once used.
struct Keys {
  unsigned char stream[crypto_secretstream_xchacha20poly1305_KEYBYTES];
  unsigned char check[32];
  ~Keys() { sodium_memzero(this, sizeof *this); }
};

bool derive(const QString& passphrase, const unsigned char* salt, quint64 ops, quint64 mem, Keys* keys,
            QString* error) {
  QByteArray secret = passphrase.toUtf8();
  unsigned char out[sizeof keys->stream + sizeof keys->check];
  const int rc = crypto_pwhash(out, sizeof out, secret.constData(), quint64(secret.size()), salt, ops, size_t(mem),
                               crypto_pwhash_ALG_ARGON2ID13);
  sodium_memzero(secret.data(), size_t(secret.size()));
  if (rc != 0) {
    sodium_memzero(out, sizeof out);
    *error = QStringLiteral("无法由备份密码生成密钥（内存不足）。");
    return false;
  }
  std::memcpy(keys->stream, out, sizeof keys->stream);
  std::memcpy(keys->check, out + sizeof keys->stream, sizeof keys->check);
  sodium_memzero(out, sizeof out);
  return true;
}

void headerCheck(const unsigned char* checked, const Keys& keys, unsigned char* out) {
  crypto_generichash(out, kCheckBytes, checked, kCheckedBytes, keys.check, sizeof keys.check);
}

// Pushes the plain stream in parts of kPart; the first part carries the header as its additional data.
class Writer {
 public:
  Writer(QFile* file, const QByteArray& header, crypto_secretstream_xchacha20poly1305_state* state)
      : file_(file), header_(header), state_(state) {}
  ~Writer() { sodium_memzero(pending_.data(), size_t(pending_.size())); }
  bool add(const QByteArray& bytes) {
    pending_ += bytes;
    qsizetype at = 0;
    for (; pending_.size() - at > kPart; at += kPart)
      if (!push(QByteArrayView(pending_).sliced(at, kPart), 0)) return false;
    pending_.remove(0, at);
    return true;
  }
  bool finish() { return push(pending_, crypto_secretstream_xchacha20poly1305_TAG_FINAL); }

 private:
  bool push(QByteArrayView plain, unsigned char tag) {
    QByteArray cipher(plain.size() + qsizetype(crypto_secretstream_xchacha20poly1305_ABYTES), Qt::Uninitialized);
    const bool first = !started_;
    started_ = true;
    crypto_secretstream_xchacha20poly1305_push(
        state_, reinterpret_cast<unsigned char*>(cipher.data()), nullptr,
        reinterpret_cast<const unsigned char*>(plain.data()), quint64(plain.size()),
        first ? reinterpret_cast<const unsigned char*>(header_.constData()) : nullptr,
        first ? quint64(header_.size()) : 0, tag);
    return file_->write(cipher) == cipher.size();
  }
  QFile* file_;
  QByteArray header_;
  crypto_secretstream_xchacha20poly1305_state* state_;
  QByteArray pending_;
  bool started_ = false;
};

QByteArray u16(quint16 v) {
  QByteArray b(2, Qt::Uninitialized);
  qToLittleEndian(v, b.data());
  return b;
}
QByteArray u64(quint64 v) {
  QByteArray b(8, Qt::Uninitialized);
  qToLittleEndian(v, b.data());
  return b;
}

// A name as a file inside the folder, nothing more: no separator, no "." or "..".
bool plainName(const QString& name) {
  return !name.isEmpty() && name.size() <= 255 && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Takes the plain stream part by part and writes its files into the folder.
class Reader {
 public:
  explicit Reader(const QString& into) : into_(into) {}
  ~Reader() { sodium_memzero(pending_.data(), size_t(pending_.size())); }
  bool add(const QByteArray& bytes, QString* error) {
    pending_ += bytes;
    for (;;) {
      if (ended_) {
        if (pending_.isEmpty()) return true;
        return fault(error);
      }
      if (file_) {
        const qsizetype n = qsizetype(qMin<quint64>(left_, quint64(pending_.size())));
        if (n > 0 && file_->write(pending_.constData(), n) != n) {
          *error = file_->errorString();
          return false;
        }
        pending_.remove(0, n);
        left_ -= quint64(n);
        if (left_ > 0) return true;
        const bool whole = file_->commit(error);
        file_.reset();
        if (!whole) return false;
        continue;
      }
      if (pending_.isEmpty()) return true;
      if (pending_.at(0) == 'E') {
        ended_ = true;
        pending_.remove(0, 1);
        continue;
      }
      if (pending_.at(0) != 'F') return fault(error);
      if (pending_.size() < 3) return true;
      const quint16 length = qFromLittleEndian<quint16>(pending_.constData() + 1);
      if (pending_.size() < 3 + length + 8) return true;
      const QString name = QString::fromUtf8(pending_.constData() + 3, length);
      left_ = qFromLittleEndian<quint64>(pending_.constData() + 3 + length);
      if (!plainName(name) || names_.contains(name)) return fault(error);
      pending_.remove(0, 3 + length + 8);
      names_ << name;
      file_ = std::make_unique<WholeFile>(QDir(into_).filePath(name));
      if (!file_->create(error)) return false;
    }
  }
  bool complete() const { return ended_ && !file_ && pending_.isEmpty(); }
  const QStringList& names() const { return names_; }

 private:
  static bool fault(QString* error) {
    *error = QStringLiteral("备份文件的内容不是本程序写的格式。");
    return false;
  }
  QString into_;
  QByteArray pending_;
  std::unique_ptr<WholeFile> file_;
  quint64 left_ = 0;
  bool ended_ = false;
  QStringList names_;
};

}  // namespace

QString fileName() { return QStringLiteral("mmpi-backup.sealed"); }

bool isSealed(const QString& folder) { return QFileInfo(QDir(folder).filePath(fileName())).isFile(); }

QString tooShort() { return QStringLiteral("备份密码至少要有 %1 个字符。").arg(kShortest); }

void setCost(unsigned long long opsLimit, std::size_t memLimit) {
  g_ops = std::clamp<unsigned long long>(opsLimit, crypto_pwhash_OPSLIMIT_MIN, kMostOps);
  g_mem = std::clamp<std::size_t>(memLimit, crypto_pwhash_MEMLIMIT_MIN, kMostMemory);
}

bool seal(const QString& from, const QStringList& names, const QString& to, const QString& passphrase, QString* error) {
  if (!ready(error)) return false;
  if (passphrase.size() < kShortest) {
    *error = tooShort();
    return false;
  }
  unsigned char salt[crypto_pwhash_SALTBYTES];
  randombytes_buf(salt, sizeof salt);
  const quint64 ops = g_ops, mem = g_mem;
  Keys keys;
  if (!derive(passphrase, salt, ops, mem, &keys, error)) return false;
  crypto_secretstream_xchacha20poly1305_state state;
  unsigned char streamHeader[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
  crypto_secretstream_xchacha20poly1305_init_push(&state, streamHeader, keys.stream);

  QByteArray header(kMagic, sizeof kMagic);
  header += u16(kVersion);
  header += char(kArgon2id);
  header += char(0);
  header += u64(ops);
  header += u64(mem);
  header += QByteArray(reinterpret_cast<const char*>(salt), sizeof salt);
  header += QByteArray(reinterpret_cast<const char*>(streamHeader), sizeof streamHeader);
  unsigned char check[kCheckBytes];
  headerCheck(reinterpret_cast<const unsigned char*>(header.constData()), keys, check);
  header += QByteArray(reinterpret_cast<const char*>(check), kCheckBytes);
  Q_ASSERT(header.size() == kHeaderBytes);

  const QString part = to + QStringLiteral(".part");
  auto fail = [&](const QString& message) {
    QFile::remove(part);
    sodium_memzero(&state, sizeof state);
    *error = message;
    return false;
  };
  const QString cannotWrite = QStringLiteral("无法写入备份文件 %1。").arg(native(to));
  QFile out(part);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(header) != header.size())
    return fail(cannotWrite);
  Writer writer(&out, header, &state);
  for (const QString& name : names) {
    QFile in(QDir(from).filePath(name));
    if (!in.open(QIODevice::ReadOnly)) return fail(QStringLiteral("无法读取 %1。").arg(native(in.fileName())));
    const QByteArray utf8 = name.toUtf8();
    if (!writer.add(QByteArrayLiteral("F") + u16(quint16(utf8.size())) + utf8 + u64(quint64(in.size()))))
      return fail(cannotWrite);
    quint64 written = 0;
    while (!in.atEnd()) {
      QByteArray block = in.read(1 << 20);
      if (block.isEmpty()) return fail(QStringLiteral("无法读取 %1。").arg(native(in.fileName())));
      written += quint64(block.size());
      const bool ok = writer.add(block);
      sodium_memzero(block.data(), size_t(block.size()));
      if (!ok) return fail(cannotWrite);
    }
    if (written != quint64(in.size())) return fail(QStringLiteral("读取 %1 时文件有变动。").arg(native(in.fileName())));
  }
  if (!writer.add(QByteArrayLiteral("E")) || !writer.finish() || !out.flush()) return fail(cannotWrite);
  out.close();
  if (out.error() != QFileDevice::NoError || !WholeFile::makePrivate(part) || !FolderSwitch::syncFile(part))
    return fail(cannotWrite);
  QFile::remove(to);
  if (!QFile::rename(part, to)) return fail(cannotWrite);
  sodium_memzero(&state, sizeof state);
  return true;
}

bool open(const QString& sealed, const QString& into, const QString& passphrase, QString* error) {
  if (!ready(error)) return false;
  QFile in(sealed);
  if (!in.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("无法读取备份文件 %1。").arg(native(sealed));
    return false;
  }
  const QByteArray header = in.read(kHeaderBytes);
  const auto* h = reinterpret_cast<const unsigned char*>(header.constData());
  if (header.size() < kHeaderBytes || std::memcmp(h, kMagic, sizeof kMagic) != 0) {
    *error = QStringLiteral("%1 不是本程序加密的备份文件，或已损坏。").arg(native(sealed));
    return false;
  }
  const quint16 version = qFromLittleEndian<quint16>(h + 8);
  const quint64 ops = qFromLittleEndian<quint64>(h + 12), mem = qFromLittleEndian<quint64>(h + 20);
  if (version != kVersion || h[10] != kArgon2id) {
    *error = QStringLiteral("备份文件 %1 是更新版本的程序写的（格式 %2），本程序不能打开。")
                 .arg(native(sealed))
                 .arg(version);
    return false;
  }
  if (ops < crypto_pwhash_OPSLIMIT_MIN || ops > kMostOps || mem < crypto_pwhash_MEMLIMIT_MIN || mem > kMostMemory) {
    *error = QStringLiteral("备份文件 %1 的开头已损坏或被改动。").arg(native(sealed));
    return false;
  }
  Keys keys;
  if (!derive(passphrase, h + 28, ops, mem, &keys, error)) return false;
  unsigned char check[kCheckBytes];
  headerCheck(h, keys, check);
  if (sodium_memcmp(check, h + kCheckedBytes, kCheckBytes) != 0) {
    *error = QStringLiteral("备份密码不正确（或备份文件的开头已被改动）。");
    return false;
  }
  crypto_secretstream_xchacha20poly1305_state state;
  if (crypto_secretstream_xchacha20poly1305_init_pull(&state, h + 28 + crypto_pwhash_SALTBYTES, keys.stream) != 0) {
    *error = QStringLiteral("备份文件 %1 的开头已损坏或被改动。").arg(native(sealed));
    return false;
  }
  Reader reader(into);
  auto fail = [&](const QString& message) {
    sodium_memzero(&state, sizeof state);
    for (const QString& name : reader.names()) QFile::remove(QDir(into).filePath(name));
    *error = message;
    return false;
  };
  const QString changed = QStringLiteral("备份文件 %1 已损坏或被改动（第 %2 段校验不符），没有使用它。");
  for (int index = 1;; ++index) {
    const QByteArray cipher = in.read(kPart + qsizetype(crypto_secretstream_xchacha20poly1305_ABYTES));
    if (cipher.size() < qsizetype(crypto_secretstream_xchacha20poly1305_ABYTES))
      return fail(QStringLiteral("备份文件 %1 不完整（被截断），没有使用它。").arg(native(sealed)));
    QByteArray plain(cipher.size() - qsizetype(crypto_secretstream_xchacha20poly1305_ABYTES), Qt::Uninitialized);
    unsigned char tag = 0;
    const bool ok = crypto_secretstream_xchacha20poly1305_pull(
                        &state, reinterpret_cast<unsigned char*>(plain.data()), nullptr, &tag,
                        reinterpret_cast<const unsigned char*>(cipher.constData()), quint64(cipher.size()),
                        index == 1 ? h : nullptr, index == 1 ? quint64(header.size()) : 0) == 0;
    if (!ok) return fail(changed.arg(native(sealed)).arg(index));
    QString why;
    const bool taken = reader.add(plain, &why);
    sodium_memzero(plain.data(), size_t(plain.size()));
    if (!taken) return fail(why);
    if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) break;
    if (tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE) return fail(changed.arg(native(sealed)).arg(index));
  }
  if (!in.atEnd())
    return fail(QStringLiteral("备份文件 %1 已损坏或被改动（末尾有多余的数据），没有使用它。").arg(native(sealed)));
  if (!reader.complete()) return fail(QStringLiteral("备份文件 %1 不完整，没有使用它。").arg(native(sealed)));
  sodium_memzero(&state, sizeof state);
  return true;
}

}  // namespace SealedBackup
