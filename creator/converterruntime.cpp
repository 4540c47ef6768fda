#include "converterruntime.h"

#include "creator/converterlocation.h"
#include "platform/privatetemp.h"
#include "platform/pathsafety.h"
#include "platform/safefile.h"
#include "platform/sha256.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include <atomic>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MaxEntries = 4096;
constexpr int MaxDepth = 32;

bool makeReadOnly(const QString &path, QString &error)
{
    // Read and run, never write. Readable by all: the private folder holding
    // it keeps other users out, and the converter may run under an id of its
    // own.
    const mode_t mode = 0555;
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0) {
        error = QStringLiteral("无法保护 FBX AppContainer 独立运行时目录：%1").arg(formatSystemError(errno));
        return false;
    }
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || (st.st_mode & 0222) != 0) {
        error = QStringLiteral("FBX AppContainer 存储目录仍包含持久写入权限");
        return false;
    }
    return true;
}

constexpr qsizetype DigestBlock = 1024 * 1024;
constexpr int MaxCachedDigests = 64;
const QString RuntimePrefix = QStringLiteral("DriftaneRuntime-");

FileIdentity identityOf(const struct stat &st)
{
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified = st.st_mtim;
    id.changed = st.st_ctim;
    id.mode = st.st_mode;
    id.owner = st.st_uid;
    id.links = st.st_nlink;
    return id;
}

struct CachedDigest
{
    FileIdentity identity;
    QByteArray digest;
};

QMutex &digestMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<QString, CachedDigest> &digestCache()
{
    static QHash<QString, CachedDigest> cache;
    return cache;
}

// Digests proven by earlier launcher runs, so that a launcher started again
// does not hash an unchanged library once more: one record per path, with
// the identity the digest was proven for. The record lives in the private
// temporary folder (this user's only; emptied at a restart of the system) and
// is only a cache: a record that is missing, unreadable or not this user's
// own means hashing again.
constexpr qint64 MaxRecordBytes = 64 * 1024;

QString digestRecordPath()
{
    const QString folder = PrivateTemp::folder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("converter-digests.json"));
}

QJsonObject identityRecord(const FileIdentity &id)
{
    const auto time = [](const timespec &t) { return QJsonArray{ qint64(t.tv_sec), qint64(t.tv_nsec) }; };
    return QJsonObject{ { QStringLiteral("device"), QString::number(quint64(id.device)) },
                        { QStringLiteral("inode"), QString::number(quint64(id.inode)) },
                        { QStringLiteral("size"), qint64(id.size) },
                        { QStringLiteral("modified"), time(id.modified) },
                        { QStringLiteral("changed"), time(id.changed) },
                        { QStringLiteral("mode"), qint64(id.mode) },
                        { QStringLiteral("owner"), qint64(id.owner) },
                        { QStringLiteral("links"), qint64(id.links) } };
}

// A record file's object; empty unless the file is this user's own, closed to
// others and small.
QJsonObject readRecordFile(const QString &recordPath)
{
    if (recordPath.isEmpty())
        return {};
    const int fd = ::open(QFile::encodeName(recordPath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0
        && st.st_size <= MaxRecordBytes) {
        bytes.resize(qsizetype(st.st_size));
        if (!readFullyAt(fd, bytes.data(), bytes.size(), 0))
            bytes.clear();
    }
    ::close(fd);
    return QJsonDocument::fromJson(bytes).object();
}

// Replaces the record file whole (a new file renamed over it), so a reader
// sees the old record or the new one. Not flushed to disk: a record lost in a
// crash costs one hash or one copy.
void writeRecordFile(const QString &recordPath, const QJsonObject &object)
{
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (recordPath.isEmpty() || bytes.size() > MaxRecordBytes)
        return;
    static std::atomic<quint64> serial{ 0 };
    const QString temporary = recordPath + QStringLiteral(".%1-%2").arg(::getpid()).arg(++serial);
    const QByteArray name = QFile::encodeName(temporary);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const bool written = writeFullyAt(fd, bytes.constData(), bytes.size(), 0);
    ::close(fd);
    if (!written || ::rename(name.constData(), QFile::encodeName(recordPath).constData()) != 0)
        ::unlink(name.constData());
}

// The digest records, by path.
QJsonObject readDigestRecords(const QString &recordPath)
{
    return readRecordFile(recordPath).value(QStringLiteral("files")).toObject();
}

// Identities compared as written: numbers read back from the text are
// doubles.
bool sameRecord(const QJsonValue &recorded, const QJsonObject &expected)
{
    return recorded.isObject()
        && QJsonDocument(recorded.toObject()).toJson(QJsonDocument::Compact)
        == QJsonDocument(expected).toJson(QJsonDocument::Compact);
}

// Adds one record.
void writeDigestRecord(const QString &recordPath, const QString &path, const FileIdentity &identity,
                       const QByteArray &digest)
{
    if (recordPath.isEmpty())
        return;
    QJsonObject files = readDigestRecords(recordPath);
    while (files.size() >= MaxCachedDigests && !files.isEmpty())
        files.remove(files.begin().key());
    QJsonObject record = identityRecord(identity);
    record.insert(QStringLiteral("sha256"), QString::fromLatin1(digest.toHex()));
    files.insert(path, record);
    writeRecordFile(recordPath, QJsonObject{ { QStringLiteral("files"), files } });
}

// The digest a record holds for path at this identity, or empty.
QByteArray recordedDigest(const QString &recordPath, const QString &path, const FileIdentity &identity)
{
    const QJsonObject record = readDigestRecords(recordPath).value(path).toObject();
    if (record.isEmpty())
        return {};
    QJsonObject expected = identityRecord(identity);
    expected.insert(QStringLiteral("sha256"), record.value(QStringLiteral("sha256")));
    const QByteArray digest = QByteArray::fromHex(record.value(QStringLiteral("sha256")).toString().toLatin1());
    return sameRecord(record, expected) && digest.size() == Sha256::DigestSize ? digest : QByteArray();
}

// Hashes what the descriptor holds from its start.
QByteArray hashDescriptor(int fd, QString &error)
{
    Sha256 hash;
    QByteArray block(DigestBlock, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), size_t(block.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = formatSystemError(errno);
            return {};
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(block.constData(), n));
    }
    return hash.result();
}

} // namespace

struct ConverterRuntimeCopy
{
    QString sourceProgram;
    QByteArray programDigest;
    QByteArray libraryDigest;
    QString folder;
    QString program;
    QString library;
    FileIdentity folderIdentity;
    FileIdentity programIdentity;
    FileIdentity libraryIdentity;
    int libraryDescriptor = -1; // the library copy whose digest was proven
    // The folder, held with a shared lock while this process may use it: a
    // copy is removed only by whoever can lock it alone.
    int folderDescriptor = -1;
    // Left in place when this process lets it go, for the next launcher;
    // cleared when a newer copy replaces it.
    mutable std::atomic<bool> leaveInPlace{ false };

    ConverterRuntimeCopy() = default;
    ConverterRuntimeCopy(const ConverterRuntimeCopy &) = delete;
    ConverterRuntimeCopy &operator=(const ConverterRuntimeCopy &) = delete;
    ~ConverterRuntimeCopy()
    {
        if (libraryDescriptor >= 0)
            ::close(libraryDescriptor);
        if (!leaveInPlace && (folderDescriptor < 0 || ::flock(folderDescriptor, LOCK_EX | LOCK_NB) == 0))
            removeRuntimeFolder(folder);
        if (folderDescriptor >= 0)
            ::close(folderDescriptor);
    }

    // Nothing in the folder was added, removed, written or unsealed since
    // the copy was made, and the open library is still the file in it.
    bool intact() const
    {
        FileIdentity now;
        struct stat opened{};
        return readFileIdentity(folder, now) && now == folderIdentity && readFileIdentity(program, now)
            && now == programIdentity && readFileIdentity(library, now) && now == libraryIdentity
            && libraryDescriptor >= 0 && ::fstat(libraryDescriptor, &opened) == 0
            && identityOf(opened) == libraryIdentity;
    }
};

namespace {

QMutex &runtimeMutex()
{
    static QMutex mutex;
    return mutex;
}

std::shared_ptr<const ConverterRuntimeCopy> &keptRuntime()
{
    static std::shared_ptr<const ConverterRuntimeCopy> kept;
    return kept;
}

// Copies a source file into the folder under its own name. The source must be
// the file whose digest was proven, and still be so once the copy is done
// (its identity, change time included, is the same before and after), so the
// copy holds exactly the proven bytes and needs no hashing of its own. The
// kernel copies (copy_file_range) where it can. A read-only descriptor on the
// copy is left in `readable` when that is not null.
bool copyProven(const QString &source, const FileIdentity &proven, const QString &folder, QString &copyPath,
                QString &error, int *readable = nullptr)
{
    const QString name = QFileInfo(source).fileName();
    const QString target = QDir(folder).filePath(name);
    const auto failed = [&] {
        error = QStringLiteral("无法复制 FBX 隔离运行时文件：%1").arg(name);
        return false;
    };
    const auto unproven = [&] {
        error = QStringLiteral("FBX 隔离运行时副本完整性校验失败：%1").arg(name);
        return false;
    };
    struct Closer
    {
        int fd = -1;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } in, out, reader;
    in.fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st{};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0)
        return failed();
    if (!(identityOf(st) == proven))
        return unproven();
    // Owner only until the folder is sealed; the program keeps its run bit.
    out.fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (out.fd < 0)
        return failed();
    off_t left = st.st_size;
    bool kernelCopy = true;
    QByteArray block;
    while (left > 0) {
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, size_t(left), 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
                && left == st.st_size) {
                kernelCopy = false;
                continue;
            }
        } else {
            if (block.isEmpty())
                block.resize(DigestBlock);
            n = ::read(in.fd, block.data(), size_t(qMin<off_t>(left, block.size())));
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::write(out.fd, block.constData() + done, size_t(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    return failed();
                done += w;
            }
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(); // an error, or the source ended early
        left -= n;
    }
    struct stat after{};
    struct stat written{};
    if (::fstat(in.fd, &after) != 0 || !(identityOf(after) == proven) || ::fstat(out.fd, &written) != 0
        || written.st_size != st.st_size)
        return unproven();
    if (readable) {
        reader.fd = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened{};
        if (reader.fd < 0 || ::fstat(reader.fd, &opened) != 0 || opened.st_ino != written.st_ino
            || opened.st_dev != written.st_dev)
            return failed();
        *readable = reader.fd;
        reader.fd = -1;
    }
    copyPath = target;
    return true;
}

// Removes copies whose process no longer runs. The process id in the name
// tells; a copy of a process that may still run is left alone. Names are read
// without looking at any other entry of the folder.
void removeAbandonedCopies(const QString &parent)
{
    QDirIterator entries(parent, { RuntimePrefix + QLatin1Char('*') }, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString rest = entries.fileName().mid(RuntimePrefix.size());
        const qsizetype dash = rest.indexOf(QLatin1Char('-'));
        bool ok = false;
        const qint64 pid = dash > 0 ? rest.left(dash).toLongLong(&ok) : 0;
        if (!ok || pid <= 0 || pid == ::getpid() || QFileInfo(path).isSymLink())
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        // A later launcher may have taken the copy over and hold it.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            removeRuntimeFolder(path);
        if (fd >= 0)
            ::close(fd);
    }
}

// The sources' digests were proven for the identities given.
struct ProvenSource
{
    QString path;
    QByteArray digest;
    FileIdentity identity;
};

std::shared_ptr<const ConverterRuntimeCopy> makeRuntimeCopy(const ProvenSource &program, const ProvenSource &library,
                                                             QString &error)
{
    QString folderError;
    const QString parent = PrivateTemp::folder(&folderError);
    if (!parent.isEmpty())
        removeAbandonedCopies(parent);
    const QString folder =
        parent.isEmpty() ? QString() : PrivateTemp::createFolder(RuntimePrefix + QString::number(::getpid()) + '-', &folderError);
    if (folder.isEmpty()) {
        error = QStringLiteral("无法创建 FBX AppContainer 独立运行时目录");
        return {};
    }
    auto copy = std::make_shared<ConverterRuntimeCopy>();
    copy->folder = folder; // removed again if anything below fails
    copy->sourceProgram = program.path;
    copy->programDigest = program.digest;
    copy->libraryDigest = library.digest;
    if (!copyProven(program.path, program.identity, folder, copy->program, error)
        || !copyProven(library.path, library.identity, folder, copy->library, error, &copy->libraryDescriptor)
        || !sealRuntimeFolder(folder, error))
        return {};
    struct stat opened{};
    if (!readFileIdentity(folder, copy->folderIdentity) || !readFileIdentity(copy->program, copy->programIdentity)
        || !readFileIdentity(copy->library, copy->libraryIdentity) || ::fstat(copy->libraryDescriptor, &opened) != 0) {
        error = QStringLiteral("无法复核 FBX AppContainer 存储权限：%1").arg(formatSystemError(errno));
        return {};
    }
    // The name in the folder still leads to the file that was proven.
    if (!(identityOf(opened) == copy->libraryIdentity)) {
        error = QStringLiteral("FBX 隔离运行时副本完整性校验失败：%1").arg(QFileInfo(copy->library).fileName());
        return {};
    }
    copy->folderDescriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat held{};
    if (copy->folderDescriptor < 0 || ::flock(copy->folderDescriptor, LOCK_SH | LOCK_NB) != 0
        || ::fstat(copy->folderDescriptor, &held) != 0 || !(identityOf(held) == copy->folderIdentity)) {
        error = QStringLiteral("无法复核 FBX AppContainer 存储权限：%1").arg(formatSystemError(errno));
        return {};
    }
    copy->leaveInPlace = true;
    return copy;
}

// The sealed copy a launcher made is recorded in "converter-runtime.json" in
// the private temporary folder, so the next launcher can take it over rather
// than copy the library again: "folder", the source "program" and both
// digests ("programSha256", "librarySha256" in hexadecimal), and the
// identities ("folderIdentity", "programIdentity", "libraryIdentity", as in
// the digest record) the copies had once sealed. Like the digest record it is
// only a cache, trusted only when it is this user's own and closed to others.
QString runtimeRecordPath()
{
    const QString folder = PrivateTemp::folder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("converter-runtime.json"));
}

void recordRuntimeCopy(const ConverterRuntimeCopy &copy)
{
    writeRecordFile(runtimeRecordPath(),
                    QJsonObject{ { QStringLiteral("folder"), copy.folder },
                                 { QStringLiteral("program"), copy.sourceProgram },
                                 { QStringLiteral("programSha256"), QString::fromLatin1(copy.programDigest.toHex()) },
                                 { QStringLiteral("librarySha256"), QString::fromLatin1(copy.libraryDigest.toHex()) },
                                 { QStringLiteral("folderIdentity"), identityRecord(copy.folderIdentity) },
                                 { QStringLiteral("programIdentity"), identityRecord(copy.programIdentity) },
                                 { QStringLiteral("libraryIdentity"), identityRecord(copy.libraryIdentity) } });
}

// The recorded copy of an earlier launcher, taken over when it is still
// exactly what was sealed from these proven sources: the folder a sealed
// child of the private temporary folder, this user's own, and folder,
// program and library (each opened or read without following a link, and
// checked on what was opened) with their recorded identities. A copy that
// fails these checks is removed when nobody holds it; null then.
std::shared_ptr<const ConverterRuntimeCopy> adoptRecordedCopy(const ProvenSource &program, const ProvenSource &library)
{
    const QString parent = PrivateTemp::folder();
    const QJsonObject record = readRecordFile(runtimeRecordPath());
    const QString folder = record.value(QStringLiteral("folder")).toString();
    if (parent.isEmpty() || folder.isEmpty() || QFileInfo(folder).path() != parent
        || !QFileInfo(folder).fileName().startsWith(RuntimePrefix)
        || record.value(QStringLiteral("program")).toString() != program.path
        || record.value(QStringLiteral("programSha256")).toString() != QString::fromLatin1(program.digest.toHex())
        || record.value(QStringLiteral("librarySha256")).toString() != QString::fromLatin1(library.digest.toHex()))
        return {};
    auto copy = std::make_shared<ConverterRuntimeCopy>();
    copy->leaveInPlace = true; // nothing is removed unless the checks below fail
    copy->folder = folder;
    copy->sourceProgram = program.path;
    copy->programDigest = program.digest;
    copy->libraryDigest = library.digest;
    copy->program = QDir(folder).filePath(QFileInfo(program.path).fileName());
    copy->library = QDir(folder).filePath(QFileInfo(library.path).fileName());
    copy->folderDescriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (copy->folderDescriptor < 0 || ::flock(copy->folderDescriptor, LOCK_SH | LOCK_NB) != 0)
        return {};
    struct stat st{};
    bool same = ::fstat(copy->folderDescriptor, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0222) == 0
        && sameRecord(record.value(QStringLiteral("folderIdentity")), identityRecord(identityOf(st)));
    copy->folderIdentity = identityOf(st);
    const QByteArray programName = QFile::encodeName(QFileInfo(program.path).fileName());
    same = same && ::fstatat(copy->folderDescriptor, programName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0
        && sameRecord(record.value(QStringLiteral("programIdentity")), identityRecord(identityOf(st)));
    copy->programIdentity = identityOf(st);
    const QByteArray libraryName = QFile::encodeName(QFileInfo(library.path).fileName());
    copy->libraryDescriptor = same ? ::openat(copy->folderDescriptor, libraryName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    same = same && copy->libraryDescriptor >= 0 && ::fstat(copy->libraryDescriptor, &st) == 0 && S_ISREG(st.st_mode)
        && (st.st_mode & 0222) == 0
        && sameRecord(record.value(QStringLiteral("libraryIdentity")), identityRecord(identityOf(st)));
    copy->libraryIdentity = identityOf(st);
    // The names still lead to what was checked through the descriptors.
    if (!same || !copy->intact()) {
        copy->leaveInPlace = false;
        return {};
    }
    return copy;
}

} // namespace

bool FileIdentity::operator==(const FileIdentity &other) const
{
    return device == other.device && inode == other.inode && size == other.size
        && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
        && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec && mode == other.mode
        && owner == other.owner && links == other.links;
}

bool readFileIdentity(const QString &path, FileIdentity &identity)
{
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    identity = identityOf(st);
    return true;
}

QByteArray cachedFileDigest(const QString &path, QString *error, FileIdentity *provenIdentity)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return QByteArray();
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("无法读取隔离运行时文件：%1").arg(formatSystemError(errno)));
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{ fd };
    struct stat before{};
    if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode))
        return fail(QStringLiteral("无法读取隔离运行时文件：%1").arg(path));
    const FileIdentity identity = identityOf(before);
    QMutexLocker lock(&digestMutex());
    const auto remember = [&](const QByteArray &digest) {
        if (digestCache().size() >= MaxCachedDigests)
            digestCache().clear();
        digestCache().insert(path, CachedDigest{ identity, digest });
        if (provenIdentity)
            *provenIdentity = identity;
        return digest;
    };
    const auto it = digestCache().constFind(path);
    if (it != digestCache().cend() && it->identity == identity) {
        if (provenIdentity)
            *provenIdentity = identity;
        return it->digest;
    }
    const QString recordPath = digestRecordPath();
    const QByteArray recorded = recordedDigest(recordPath, path, identity);
    if (!recorded.isEmpty())
        return remember(recorded);
    QString reason;
    const QByteArray digest = hashDescriptor(fd, reason);
    struct stat after{};
    if (digest.size() != Sha256::DigestSize || ::fstat(fd, &after) != 0 || !(identityOf(after) == identity))
        return fail(QStringLiteral("无法完整校验隔离运行时文件：%1").arg(reason.isEmpty() ? path : reason));
    writeDigestRecord(recordPath, path, identity, digest);
    return remember(digest);
}

bool acquireSealedRuntime(const QString &converterPath, SealedRuntime &runtime, QString &error)
{
    ProvenSource program{ converterPath, {}, {} };
    ProvenSource library{ QDir(QFileInfo(converterPath).absolutePath()).filePath(converterLibraryName()), {}, {} };
    QString digestError;
    program.digest = cachedFileDigest(program.path, &digestError, &program.identity);
    library.digest = program.digest.isEmpty() ? QByteArray() : cachedFileDigest(library.path, &digestError, &library.identity);
    if (program.digest.isEmpty() || library.digest.isEmpty()) {
        error = digestError;
        return false;
    }
    // The converter loads the library it is handed without hashing it
    // again: the pin is checked here, on what is copied.
    if (QString::fromLatin1(library.digest.toHex()) != pinnedAssimpDigest()) {
        error = QStringLiteral("FBX 转换器的 Assimp 运行库完整性校验失败");
        return false;
    }
    QMutexLocker lock(&runtimeMutex());
    std::shared_ptr<const ConverterRuntimeCopy> &kept = keptRuntime();
    if (!kept || kept->sourceProgram != program.path || kept->programDigest != program.digest
        || kept->libraryDigest != library.digest || !kept->intact()) {
        if (kept)
            kept->leaveInPlace = false;
        kept.reset();
        // A copy an earlier launcher left spares copying the library again.
        kept = adoptRecordedCopy(program, library);
        if (!kept) {
            kept = makeRuntimeCopy(program, library, error);
            if (!kept)
                return false;
            recordRuntimeCopy(*kept);
        }
    }
    runtime.copy = kept;
    runtime.folder = kept->folder;
    runtime.program = kept->program;
    runtime.library = kept->libraryDescriptor;
    return true;
}

void discardSealedRuntime()
{
    QMutexLocker lock(&runtimeMutex());
    if (keptRuntime())
        keptRuntime()->leaveInPlace = false;
    keptRuntime().reset();
}

void releaseSealedRuntime()
{
    QMutexLocker lock(&runtimeMutex());
    keptRuntime().reset();
}

QString formatSystemError(int code)
{
    const char *text = std::strerror(code);
    const QString message = text != nullptr && text[0] != '\0' ? QString::fromLocal8Bit(text).trimmed()
                                                                 : QStringLiteral("Windows error %1").arg(code);
    return message + QStringLiteral(" (%1)").arg(code);
}

QByteArray hashRuntimeFile(const QString &path, QString &error)
{
    QString reason;
    const auto digest = Sha256::hashFile(path, nullptr, &reason);
    if (!digest) {
        error = QStringLiteral("无法完整校验隔离运行时文件：%1").arg(reason);
        return {};
    }
    return *digest;
}

bool copyIsolatedRuntime(const QString &source, const QString &targetFolder, QString &copyPath, QString &error)
{
    const QFileInfo info(source);
    const QString name = info.fileName();
    if (!info.exists() || !info.isFile() || info.isSymLink()) {
        error = QStringLiteral("FBX 隔离运行时文件无效：%1").arg(name);
        return false;
    }
    const QString target = QDir(targetFolder).filePath(name);
    if (!QFile::copy(source, target)) {
        error = QStringLiteral("无法复制 FBX 隔离运行时文件：%1").arg(name);
        return false;
    }
    QString hashError;
    const QByteArray sourceDigest = hashRuntimeFile(source, hashError);
    const QByteArray copyDigest = sourceDigest.isEmpty() ? QByteArray() : hashRuntimeFile(target, hashError);
    if (sourceDigest.size() != 32 || sourceDigest != copyDigest) {
        error = !hashError.isEmpty() ? hashError : QStringLiteral("FBX 隔离运行时副本完整性校验失败：%1").arg(name);
        return false;
    }
    copyPath = target;
    return true;
}

bool sealRuntimeFolder(const QString &folder, QString &error)
{
    const QFileInfo root(folder);
    if (!root.isDir() || root.isSymLink()) {
        error = QStringLiteral("FBX AppContainer 私有目录不是普通目录");
        return false;
    }
    if (!makeReadOnly(folder, error))
        return false;
    QList<QPair<QString, int>> stack{ { folder, 0 } };
    int entries = 0;
    while (!stack.isEmpty()) {
        const auto [path, level] = stack.takeLast();
        QDir dir(path);
        if (!dir.exists()) {
            error = QStringLiteral("无法遍历 FBX AppContainer 私有目录：%1").arg(formatSystemError(ENOENT));
            return false;
        }
        const QFileInfoList list =
            dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo &entry : list) {
            if (++entries > MaxEntries) {
                error = QStringLiteral("FBX AppContainer 私有目录项目数量超出安全上限");
                return false;
            }
            if (entry.isSymLink()) {
                error = QStringLiteral("FBX AppContainer 私有目录包含不允许的重解析点");
                return false;
            }
            const bool isDir = entry.isDir();
            if (!makeReadOnly(entry.filePath(), error))
                return false;
            if (isDir) {
                if (level >= MaxDepth) {
                    error = QStringLiteral("FBX AppContainer 私有目录深度超出安全上限");
                    return false;
                }
                stack.append({ entry.filePath(), level + 1 });
            }
        }
    }
    return true;
}

void removeRuntimeFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    // Folders need their write bit back before their entries can go.
    QList<QString> stack{ folder };
    while (!stack.isEmpty()) {
        const QString path = stack.takeLast();
        const QFileInfo info(path);
        if (info.isSymLink() || !info.isDir())
            continue;
        ::chmod(QFile::encodeName(path).constData(), 0700);
        const QFileInfoList list =
            QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo &entry : list)
            stack.append(entry.filePath());
    }
    removeTreeIfPresent(folder);
}

QList<QPair<QByteArray, QByteArray>> buildMinimalEnvironment(const QString &runtimeFolder, QString &error)
{
    if (runtimeFolder.isEmpty()) {
        error = QStringLiteral("无法构造 FBX AppContainer 所需的用户目录基址");
        return {};
    }
    // Nothing of the user's: no home, no language, no search path. The C
    // library is asked to back the converter's heap with huge pages where
    // the system offers them on request (it reads the system's settings,
    // which the sandbox shows): a conversion faults in a few hundred pages
    // instead of tens of thousands, and a page fault's cost differs many
    // times between machines.
    const QByteArray temp = QFile::encodeName(QDir::toNativeSeparators(runtimeFolder));
    return { { "TEMP", temp }, { "TMP", temp }, { "TMPDIR", temp }, { "GLIBC_TUNABLES", "glibc.malloc.hugetlb=1" } };
}
