#include "converterruntime.h"

#include "creator/converterlocation.h"
#include "platform/privatetemp.h"
#include "platform/pathsafety.h"
#include "platform/sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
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

    ConverterRuntimeCopy() = default;
    ConverterRuntimeCopy(const ConverterRuntimeCopy &) = delete;
    ConverterRuntimeCopy &operator=(const ConverterRuntimeCopy &) = delete;
    ~ConverterRuntimeCopy() { removeRuntimeFolder(folder); }

    // Nothing in the folder was added, removed, written or unsealed since
    // the copy was made.
    bool intact() const
    {
        FileIdentity now;
        return readFileIdentity(folder, now) && now == folderIdentity && readFileIdentity(program, now)
            && now == programIdentity && readFileIdentity(library, now) && now == libraryIdentity;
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

// Copies a source file into the folder and proves the copy holds the bytes
// whose digest the source was located with.
bool copyWithDigest(const QString &source, const QString &folder, const QByteArray &digest, QString &copyPath,
                    QString &error)
{
    const QString name = QFileInfo(source).fileName();
    const QString target = QDir(folder).filePath(name);
    if (!QFile::copy(source, target)) {
        error = QStringLiteral("无法复制 FBX 隔离运行时文件：%1").arg(name);
        return false;
    }
    const int fd = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    QString reason;
    const QByteArray copied = fd >= 0 ? hashDescriptor(fd, reason) : QByteArray();
    if (fd >= 0)
        ::close(fd);
    if (copied.size() != Sha256::DigestSize || copied != digest) {
        error = QStringLiteral("FBX 隔离运行时副本完整性校验失败：%1").arg(name);
        return false;
    }
    copyPath = target;
    return true;
}

// Removes copies whose process no longer runs. The process id in the name
// tells; a copy of a process that may still run is left alone.
void removeAbandonedCopies(const QString &parent)
{
    static const QRegularExpression pattern(QStringLiteral("^DriftaneRuntime-(\\d+)-"));
    const QFileInfoList entries = QDir(parent).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch match = pattern.match(entry.fileName());
        bool ok = false;
        const qint64 pid = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
        if (!ok || pid <= 0 || pid == ::getpid() || entry.isSymLink())
            continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            removeRuntimeFolder(entry.filePath());
    }
}

std::shared_ptr<const ConverterRuntimeCopy> makeRuntimeCopy(const QString &converterPath, const QString &libraryPath,
                                                             const QByteArray &programDigest,
                                                             const QByteArray &libraryDigest, QString &error)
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
    copy->sourceProgram = converterPath;
    copy->programDigest = programDigest;
    copy->libraryDigest = libraryDigest;
    if (!copyWithDigest(converterPath, folder, programDigest, copy->program, error)
        || !copyWithDigest(libraryPath, folder, libraryDigest, copy->library, error)
        || !sealRuntimeFolder(folder, error))
        return {};
    if (!readFileIdentity(folder, copy->folderIdentity) || !readFileIdentity(copy->program, copy->programIdentity)
        || !readFileIdentity(copy->library, copy->libraryIdentity)) {
        error = QStringLiteral("无法复核 FBX AppContainer 存储权限：%1").arg(formatSystemError(errno));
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

QByteArray cachedFileDigest(const QString &path, QString *error)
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
    {
        QMutexLocker lock(&digestMutex());
        const auto it = digestCache().constFind(path);
        if (it != digestCache().cend() && it->identity == identity)
            return it->digest;
    }
    QString reason;
    const QByteArray digest = hashDescriptor(fd, reason);
    struct stat after{};
    if (digest.size() != Sha256::DigestSize || ::fstat(fd, &after) != 0 || !(identityOf(after) == identity))
        return fail(QStringLiteral("无法完整校验隔离运行时文件：%1").arg(reason.isEmpty() ? path : reason));
    QMutexLocker lock(&digestMutex());
    if (digestCache().size() >= MaxCachedDigests)
        digestCache().clear();
    digestCache().insert(path, CachedDigest{ identity, digest });
    return digest;
}

bool acquireSealedRuntime(const QString &converterPath, SealedRuntime &runtime, QString &error)
{
    const QString libraryPath = QDir(QFileInfo(converterPath).absolutePath()).filePath(converterLibraryName());
    QString digestError;
    const QByteArray programDigest = cachedFileDigest(converterPath, &digestError);
    const QByteArray libraryDigest = programDigest.isEmpty() ? QByteArray() : cachedFileDigest(libraryPath, &digestError);
    if (programDigest.isEmpty() || libraryDigest.isEmpty()) {
        error = digestError;
        return false;
    }
    QMutexLocker lock(&runtimeMutex());
    std::shared_ptr<const ConverterRuntimeCopy> &kept = keptRuntime();
    if (!kept || kept->sourceProgram != converterPath || kept->programDigest != programDigest
        || kept->libraryDigest != libraryDigest || !kept->intact()) {
        kept.reset();
        kept = makeRuntimeCopy(converterPath, libraryPath, programDigest, libraryDigest, error);
        if (!kept)
            return false;
    }
    runtime.copy = kept;
    runtime.folder = kept->folder;
    runtime.program = kept->program;
    return true;
}

void discardSealedRuntime()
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
    // Nothing of the user's: no home, no language, no search path.
    const QByteArray temp = QFile::encodeName(QDir::toNativeSeparators(runtimeFolder));
    return { { "TEMP", temp }, { "TMP", temp }, { "TMPDIR", temp } };
}
