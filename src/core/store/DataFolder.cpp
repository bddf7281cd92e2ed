// Resolving and filling the data folder.
#include "core/store/DataFolder.h"

#include "core/base/WholeFile.h"
#include "core/store/DataSet.h"
#include "core/store/Database.h"
#include "core/store/FolderSwitch.h"
#include "core/store/KFractions.h"
#include "core/store/OpenMarker.h"
#include "core/store/Schema.h"
#include "core/store/Server.h"
#include "core/store/ServerSchema.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace DataFolder {
namespace {
QString g_path;
// The last ensure() read every page of both databases (the folder had not been closed cleanly).
bool g_fullyChecked = false;

QString resolve() {
  const QString env = qEnvironmentVariable("MMPI_DATA_DIR");
  if (!env.isEmpty()) return QDir(env).absolutePath();
  const QString exeDir = QCoreApplication::applicationDirPath();
  if (!exeDir.isEmpty() && QFileInfo::exists(QDir(exeDir).filePath(QStringLiteral("testdb.db"))) &&
      QFileInfo(exeDir).isWritable())
    return exeDir;
  QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (dir.isEmpty()) dir = QDir::home().filePath(QStringLiteral(".mmpi399"));
  return dir;
}

// Copies a shipped file unless the folder has one already.
bool copyShipped(const QString& shipped, const QString& target, QString* error) {
  if (QFileInfo::exists(target)) return true;
  QDir().mkpath(QFileInfo(target).absolutePath());
  QFile::remove(target + QStringLiteral(".part"));
  if (!QFile::copy(shipped, target + QStringLiteral(".part")) ||
      !QFile::rename(target + QStringLiteral(".part"), target)) {
    if (error)
      *error = QFileInfo::exists(shipped)
                   ? QStringLiteral("无法在数据文件夹中写入 %1。").arg(QDir::toNativeSeparators(target))
                   : QStringLiteral("程序自带的文件 %1 缺失。").arg(QDir::toNativeSeparators(shipped));
    return false;
  }
  WholeFile::makePrivate(target);
  return true;
}

bool sameBytes(const QString& a, const QString& b) {
  QFile x(a), y(b);
  return x.open(QIODevice::ReadOnly) && y.open(QIODevice::ReadOnly) && x.size() == y.size() &&
         x.readAll() == y.readAll();
}

// Earlier versions copied the help pages and media into every data folder: such a copy goes while it
// is the shipped file byte for byte (a file the user changed or added stays).
void removeOldCopies() {
  const QString shipped = shippedDir();
  if (shipped.isEmpty()) return;
  const QDir folder(path());
  const QString help = folder.filePath(QStringLiteral("help"));
  if (QFileInfo(help).isDir()) {
    QDirIterator it(help, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString copy = it.next();
      if (sameBytes(copy, QDir(shipped).filePath(QStringLiteral("help/") + QDir(help).relativeFilePath(copy))))
        QFile::remove(copy);
    }
    QDir().rmdir(help);  // only when nothing is left in it
  }
  for (const QString& name : QDir(QDir(shipped).filePath(QStringLiteral("media"))).entryList(QDir::Files)) {
    const QString copy = folder.filePath(name);
    if (QFileInfo(copy).isFile() && sameBytes(copy, QDir(shipped).filePath(QStringLiteral("media/") + name)))
      QFile::remove(copy);
  }
}
// A records database made before the answers and the K-correction were kept gets their tables; the
// demonstration set also gets its fractions, which a licensed set brings with its own import.
bool upgradeRecords(QSqlDatabase& db, QString* error) {
  const bool hadFractions = !Db::findTable(db, KFractionsFile::kTable).isEmpty();
  if (!Schema::upgradeRecordsDb(db, error)) return false;
  if (hadFractions || Schema::meta(db, QStringLiteral("dataset")) == QLatin1String("licensed")) return true;
  QFile shipped(shippedFile(QStringLiteral("data/kcorrection.tsv")));
  KFractions fractions;
  QStringList faults;
  QString why;
  if (!shipped.open(QIODevice::ReadOnly) ||
      !KFractionsFile::parse(DataSetFiles::decodeText(shipped.readAll()), &fractions, &faults))
    return true;  // the shipped set is checked by the tests; without it the report simply has no K row
  if (Db::begin(db) && KFractionsFile::write(db, fractions, &why) && db.commit()) return true;
  db.rollback();
  if (error) *error = QStringLiteral("无法写入 K 校正系数：%1").arg(why);
  return false;
}
}  // namespace

bool shippedDataSet(DataSet* set, QString* error) {
  const QString dir = shippedFile(QStringLiteral("data"));
  for (const char* name : {"items.tsv", "key.tsv", "tfen.tsv", "chtfen.tsv", "kcorrection.tsv", "data"})
    if (!QFileInfo(QDir(dir).filePath(QLatin1String(name))).isFile()) {
      if (error)
        *error = QStringLiteral("程序自带的数据文件 %1 缺失。")
                     .arg(QDir::toNativeSeparators(QDir(dir).filePath(QLatin1String(name))));
      return false;
    }
  QStringList faults;
  if (!DataSetFiles::load(dir, set, &faults)) {
    if (error) *error = QStringLiteral("程序自带的数据有误：%1").arg(faults.join(QLatin1Char('\n')));
    return false;
  }
  return true;
}

QString path() {
  if (g_path.isEmpty()) g_path = resolve();
  return g_path;
}

void setPath(const QString& dir) {
  closeCleanly();
  g_path = QDir(dir).absolutePath();
}

void closeCleanly() {
  Db::closeAll();
  OpenMarker::release();
}

bool fullyChecked() { return g_fullyChecked; }

QString file(const QString& name) { return QDir(path()).filePath(name); }
QString recordsDb() {
  const QString server = Server::url();
  return server.isEmpty() ? file(QStringLiteral("testdb.db")) : server;
}
QString keyDb() {
  const QString server = Server::url();
  return server.isEmpty() ? file(QStringLiteral("db2.db")) : server;
}
bool onServer() { return !Server::url().isEmpty(); }
QString analysisFile() { return file(QStringLiteral("data")); }

QString shippedDir() {
  static const QString found = [] {
    // Installed: share/mmpi399 beside bin/. Run from the build tree (the program, the tool or a test
    // beside them): the build tree's share/mmpi399, which points at the sources.
    const QString exe = QCoreApplication::applicationDirPath();
    QStringList candidates;
    if (!exe.isEmpty()) candidates << QDir(exe).filePath(QStringLiteral("../share/mmpi399"));
#ifdef MMPI_BUILD_SHARE
    candidates << QStringLiteral(MMPI_BUILD_SHARE);
#endif
    for (const QString& c : candidates)
      if (QFileInfo(QDir(c).filePath(QStringLiteral("data/items.tsv"))).isFile()) return QDir(c).canonicalPath();
    return QString();
  }();
  return found;
}

QString shippedFile(const QString& relative) {
  const QString dir = shippedDir();
  return dir.isEmpty() ? QString() : QDir(dir).filePath(relative);
}

QString helpDir() {
  const QString shipped = shippedFile(QStringLiteral("help"));
  if (!shipped.isEmpty() && QFileInfo(shipped).isDir()) return shipped;
  return file(QStringLiteral("help"));
}

QString mediaFile(const QString& name) {
  const QString own = file(name);
  if (QFileInfo(own).isFile()) return own;
  const QString shipped = shippedFile(QStringLiteral("media/") + name);
  return shipped.isEmpty() ? own : shipped;
}

QStringList musicFolders() {
  QStringList folders{path()};
  const QString media = shippedFile(QStringLiteral("media"));
  if (!media.isEmpty()) folders << media;
  return folders;
}

namespace {
// The demonstration set, made into an empty folder: both files are built aside and put in place
// through the switch journal, so that a crash never leaves one without the other.
bool createDemoSet(QString* error) {
  DataSet set;
  if (!shippedDataSet(&set, error)) return false;
  FolderSwitch::Plan plan{QStringLiteral("create"), Schema::newStamp(), {}};
  for (const QString& live : {QStringLiteral("db2.db"), QStringLiteral("testdb.db")}) {
    plan.entries.append({live, FolderSwitch::stagedName(live, plan.kind), {}});
    QFile::remove(file(plan.entries.last().staged));
  }
  const bool built =
      DataSetFiles::buildKeyDatabase(set.key, file(plan.entries[0].staged), plan.stamp, error) &&
      DataSetFiles::buildRecordsDatabase(set, file(plan.entries[1].staged), QStringLiteral("demo"), plan.stamp, error);
  if (!built || !FolderSwitch::begin(plan, error)) {
    FolderSwitch::undo(plan);
    return false;
  }
  if (!FolderSwitch::finish(plan, error)) return false;  // the next start finishes it
  return true;
}

// The analysis texts against the digest testdb.db keeps of its set's texts: a file cut short, damaged
// or of another set is refused. A folder of an older version, which kept no digest, and the
// demonstration texts just put back get the digest of the file they have.
bool checkAnalysisFile(bool putBack, QString* error) {
  QSqlDatabase db = Db::open(recordsDb(), Db::Kind::Ours, error);
  if (!db.isValid()) return false;
  QFile f(analysisFile());
  if (!f.open(QIODevice::ReadOnly)) {
    if (error)
      *error = QStringLiteral("无法读取数据文件夹 %1 中的分析文本文件 data。").arg(QDir::toNativeSeparators(path()));
    return false;
  }
  const QString digest = Schema::analysisDigest(f.readAll());
  const QString kept = Schema::meta(db, Schema::kAnalysisDigestKey);
  if (kept.isEmpty() || putBack)
    return kept == digest || Schema::setMeta(db, Schema::kAnalysisDigestKey, digest, error);
  if (kept == digest) return true;
  const bool demo = demoDataSet();
  Db::closeAll();
  if (error)
    *error =
        QStringLiteral(
            "数据文件夹 %1 中的分析文本文件 data 已损坏，或不属于记录数据库 testdb.db 的这套数据，"
            "用它写出的分析会与分数不符。\n"
            "请从备份恢复（mmpi-tool restore 备份文件夹），或重新导入授权数据（mmpi-tool import-data）%2。")
            .arg(QDir::toNativeSeparators(path()),
                 demo ? QStringLiteral("；用的是演示数据时，删去这个 data 文件，程序会放回自带的演示文本") : QString());
  return false;
}

QString missingFileMessage(const QString& missing, const QString& present) {
  return QStringLiteral(
             "数据文件夹 %1 中有 %2，却缺少 %3。程序不会用演示数据另建一个 %3，以免原有的%4与其余数据不符。\n"
             "请从备份恢复（mmpi-tool restore 备份文件夹），或把原来的 %3 放回这个文件夹。")
      .arg(QDir::toNativeSeparators(path()), present, missing,
           missing == QLatin1String("testdb.db") ? QStringLiteral("测试记录") : QStringLiteral("计分键"));
}
}  // namespace

namespace {
// A name of what the program keeps in the data folder: the databases and their journals and kept
// copies, the analysis texts, the help and media copies of earlier versions, the switch journal, the
// server's kept dumps, their temporary names, and the markers of the processes that have the folder
// open.
bool programsOwn(QString name) {
  if (OpenMarker::isMarkerName(name)) return true;
  static const QStringList ours = [] {
    QStringList names{QStringLiteral("testdb.db"), QStringLiteral("db2.db"),         QStringLiteral("data"),
                      QStringLiteral("help"),      QStringLiteral("switch.journal"), QStringLiteral("before-restore")};
    // The media files earlier versions copied in, by the names they are shipped under.
    if (const QString media = shippedFile(QStringLiteral("media")); !media.isEmpty())
      names += QDir(media).entryList(QDir::Files);
    return names;
  }();
  if (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
  return std::any_of(ours.cbegin(), ours.cend(), [&](const QString& o) {
    return name == o || name.startsWith(o + QLatin1Char('.')) || name.startsWith(o + QLatin1Char('-'));
  });
}

// The folder 0700 and what the program keeps in it 0600, whatever the umask they were made under (an
// older version made them 0755 and 0644). Other files (a user's, the program itself in portable use)
// are not the program's to change.
void keepPrivate(const QString& dir) {
  WholeFile::makePrivateFolder(dir);
  constexpr auto kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
  constexpr auto kExec = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
  for (const QString& sub : {QString(), QStringLiteral("help")}) {
    const QString folder = sub.isEmpty() ? dir : QDir(dir).filePath(sub);
    if (!sub.isEmpty() && QFileInfo(folder).isDir()) WholeFile::makePrivateFolder(folder);
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks))
      if ((f.permissions() & kOthers) && !(f.permissions() & kExec) && f.ownerId() == ::geteuid() &&
          (!sub.isEmpty() || programsOwn(f.fileName())))
        WholeFile::makePrivate(f.filePath());
  }
}
}  // namespace

bool recoverSwitch(QString* error, QString* notice) {
  const QString dir = path();
  if (!WholeFile::makePrivateFolder(dir)) {
    if (error) *error = QStringLiteral("无法建立数据文件夹 %1。").arg(QDir::toNativeSeparators(dir));
    return false;
  }
  keepPrivate(dir);
  Db::closeAll();
  QString message;
  if (FolderSwitch::recover(&message) == FolderSwitch::Outcome::Failed) {
    if (error) *error = message;
    return false;
  }
  if (notice) *notice = message;
  return true;
}

bool ensure(QString* error, QString* notice) {
  if (!recoverSwitch(error, notice)) return false;
  bool hadAnalysis = true;
  if (onServer()) {
    // The records, items, norms and key are on the server; the folder keeps the analysis texts.
    QSqlDatabase db = Db::open(recordsDb(), Db::Kind::Ours, error);
    if (!db.isValid()) return false;
    // The shipped set is read (from its sources, some milliseconds) only for a database still empty.
    DataSet set;
    const bool empty = ServerSchema::inspect(db) == ServerSchema::State::Empty;
    if ((empty && !shippedDataSet(&set, error)) || !ServerSchema::prepare(db, set, QStringLiteral("demo"), error) ||
        !ServerSchema::checkAnalysisTexts(db, analysisFile(), error))
      return false;
  } else {
    // Every page is read only when the last process on the folder did not close it: a start
    // otherwise costs the same on an empty archive as on a large one.
    bool unclean = false;
    const QStringList left = OpenMarker::take(path(), &unclean);
    g_fullyChecked = false;
    const bool haveRecords = QFileInfo::exists(recordsDb()), haveKey = QFileInfo::exists(keyDb());
    if (!haveRecords && !haveKey) {
      if (!createDemoSet(error)) return false;
    } else if (!haveRecords || !haveKey) {
      if (error)
        *error = haveKey ? missingFileMessage(QStringLiteral("testdb.db"), QStringLiteral("计分键 db2.db"))
                         : missingFileMessage(QStringLiteral("db2.db"), QStringLiteral("记录数据库 testdb.db"));
      return false;
    }
    QString stamps[2];
    for (const auto& [dbPath, records] : {std::pair{recordsDb(), true}, std::pair{keyDb(), false}}) {
      QString err;
      QSqlDatabase db = Db::open(dbPath, Db::Kind::Ours, &err);
      const QString name = QFileInfo(dbPath).fileName();
      if (!db.isValid() ||
          !(unclean ? Schema::checkIntact(db, name, records, &err) : Schema::checkCheap(db, name, records, &err))) {
        Db::close(dbPath);
        if (error) *error = err;
        return false;
      }
      stamps[records ? 0 : 1] = Schema::meta(db, Schema::kStampKey);
      if (records && !upgradeRecords(db, error)) return false;
    }
    // Files made before the stamp was kept carry none; two different stamps are two different sets.
    if (!stamps[0].isEmpty() && !stamps[1].isEmpty() && stamps[0] != stamps[1]) {
      Db::closeAll();
      if (error)
        *error = QStringLiteral(
            "记录数据库 testdb.db 与计分键 db2.db 不属于同一套数据，用它们计分会得出错误的结果。\n"
            "请从备份恢复（mmpi-tool restore 备份文件夹），或重新导入授权数据（mmpi-tool import-data）。");
      return false;
    }
    hadAnalysis = QFileInfo::exists(analysisFile());
    if (!hadAnalysis && !demoDataSet()) {
      if (error)
        *error = QStringLiteral(
                     "数据文件夹 %1 中缺少分析文本文件 data，而现在使用的是授权数据，不能以演示文本代替。\n"
                     "请从备份恢复（mmpi-tool restore 备份文件夹），或重新导入授权数据（mmpi-tool import-data）。")
                     .arg(QDir::toNativeSeparators(path()));
      return false;
    }
    OpenMarker::clear(left);
    g_fullyChecked = unclean;
  }
  // The analysis texts are the user's working file (an import replaces them): the demonstration
  // texts are copied in once, when the folder has none.
  if (!copyShipped(shippedFile(QStringLiteral("data/data")), analysisFile(), error)) return false;
  if (!onServer() && !checkAnalysisFile(!hadAnalysis, error)) return false;
  removeOldCopies();
  return true;
}

bool isDataFolder(const QString& dir, QString* error) {
  const QString shown = QDir::toNativeSeparators(dir);
  if (!QFileInfo(dir).isDir()) {
    if (error) *error = QStringLiteral("数据文件夹 %1 不存在。").arg(shown);
    return false;
  }
  // With the records on a server the folder keeps the analysis texts only.
  const bool records = QFileInfo(QDir(dir).filePath(QStringLiteral("testdb.db"))).isFile();
  if (!records && !(onServer() && QFileInfo(QDir(dir).filePath(QStringLiteral("data"))).isFile())) {
    if (error) *error = QStringLiteral("文件夹 %1 中没有记录库 testdb.db，不是数据文件夹。").arg(shown);
    return false;
  }
  return true;
}

namespace {
// Whether a folder holds only what a new data folder is made of (the databases and their journals,
// the analysis texts, help, media, the switch journal, and their temporary names).
bool onlyADataFoldersFiles(const QString& folder) {
  for (const QFileInfo& f :
       QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    if (f.isSymLink() || !programsOwn(f.fileName()) || (f.isDir() && f.fileName() != QLatin1String("help")))
      return false;
  return true;
}

// The folders that earlier runs of create() for this target left when they were killed: named
// ".NAME-new-PID-XXXXXX" (".NAME-new-XXXXXX" by older versions), their process gone, holding only a
// data folder's files.
void removeKilledCreations(const QString& parent, const QString& name) {
  const QRegularExpression pattern(
      QStringLiteral("^\\.%1-new-(?:(\\d{1,10})-)?[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(name)));
  for (const QFileInfo& f :
       QDir(parent).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
    const QRegularExpressionMatch m = pattern.match(f.fileName());
    if (!m.hasMatch() || f.ownerId() != ::geteuid()) continue;
    const pid_t pid = pid_t(m.captured(1).toLongLong());
    const bool gone = m.captured(1).isEmpty() || (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH);
    if (gone && onlyADataFoldersFiles(f.filePath())) QDir(f.filePath()).removeRecursively();
  }
}
}  // namespace

bool create(const QString& dir, QString* error) {
  const QString target = QDir(dir).absolutePath();
  const QString shown = QDir::toNativeSeparators(dir);
  const QFileInfo info(target);
  if (info.exists()) {
    if (QFileInfo(QDir(target).filePath(QStringLiteral("testdb.db"))).exists()) {
      if (error) *error = QStringLiteral("文件夹 %1 已是数据文件夹（有记录库 testdb.db），未作改动。").arg(shown);
      return false;
    }
    if (!info.isDir() || !QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
      if (error) *error = QStringLiteral("%1 不是空文件夹，未作改动；请指定一个新的或空的文件夹。").arg(shown);
      return false;
    }
  }
  const QString parent = QFileInfo(target).absolutePath();
  if (!QDir().mkpath(parent)) {
    if (error) *error = QStringLiteral("无法建立文件夹 %1。").arg(QDir::toNativeSeparators(parent));
    return false;
  }
  // Beside the target, so that the rename stays on one file system; named so that the next run
  // knows it for its own should this one be killed.
  removeKilledCreations(parent, QFileInfo(target).fileName());
  QTemporaryDir work(QDir(parent).filePath(
      QStringLiteral(".%1-new-%2-XXXXXX").arg(QFileInfo(target).fileName()).arg(QCoreApplication::applicationPid())));
  if (!work.isValid()) {
    if (error) *error = QStringLiteral("无法在 %1 中建立文件夹。").arg(QDir::toNativeSeparators(parent));
    return false;
  }
  setPath(work.path());
  const bool made = ensure(error);
  closeCleanly();
  if (!made) {
    setPath(target);
    return false;
  }
  // rename() also replaces an empty folder.
  if (std::rename(QFile::encodeName(work.path()).constData(), QFile::encodeName(target).constData()) != 0) {
    if (error)
      *error =
          QStringLiteral("无法把新的数据文件夹放到 %1：%2").arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
    setPath(target);
    return false;
  }
  work.setAutoRemove(false);
  WholeFile::makePrivateFolder(target);
  setPath(target);
  return true;
}

bool demoDataSet() {
  QSqlDatabase db = Db::open(recordsDb(), Db::Kind::Ours);
  return !db.isValid() || Schema::meta(db, QStringLiteral("dataset")) != QLatin1String("licensed");
}

}  // namespace DataFolder
