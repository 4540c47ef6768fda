#include "install/archiveinstaller.h"

#include "platform/pathsafety.h"
#include "platform/replacejournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>

#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Extraction streams each entry through a buffer of this size.
constexpr qsizetype ExtractBlockSize = 1024 * 1024;
// Each block is handed to the kernel in pieces of this size: on the Linux
// kernels we measured, one write of 1 MiB into the page cache costs over ten
// times the system time of eight writes of 128 KiB.
constexpr qint64 WritePieceSize = 128 * 1024;
// Installed version files are tiny; anything bigger is not one.
constexpr qint64 MaxVersionFileBytes = 4 * 1024 * 1024;

const QString MsgArchiveMissing = QStringLiteral("下载的压缩包不存在");
const QString MsgArchiveUnreadable = QStringLiteral("压缩包无法读取或格式不正确");
const QString MsgArchiveEmpty = QStringLiteral("压缩包内容为空");
const QString MsgUnsafePath = QStringLiteral("压缩包包含不安全路径：%1");
const QString MsgCreateInstallDir = QStringLiteral("无法创建安装目录");
const QString MsgCreateExtractDir = QStringLiteral("无法创建解压目录：%1");
const QString MsgEntryTooLarge = QStringLiteral("压缩包中的单个文件过大：%1");
const QString MsgSizeMismatch = QStringLiteral("解压文件大小不正确：%1（应为 %2 字节，实际为 %3 字节）");
const QString MsgCrcMismatch = QStringLiteral("解压文件校验失败：%1");
const QString MsgCannotWrite = QStringLiteral("无法写入解压文件：%1");
const QString MsgShortWrite = QStringLiteral("写入解压文件不完整：%1，请检查磁盘空间");
const QString MsgExtractionCancelled = QStringLiteral("安装已取消");

const QRegularExpression &versionPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9]+(?:\\.[0-9]+){1,3}\\z"));
    return pattern;
}

// Names that are valid UTF-8 are read as UTF-8. Others were written in a
// legacy code page; for this product's archives that is GB18030 (the Chinese
// Windows code page), with CP437, the format's own default, as the last resort.
// The name is only decoded, never rewritten: the safety checks see the
// separators and dots exactly as stored.
QString decodeEntryName(zip_t *archive, zip_uint64_t index, const char *raw)
{
    const QByteArray bytes(raw);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8.decode(bytes);
    if (!utf8.hasError())
        return name;
    QStringDecoder gb18030("GB18030", QStringDecoder::Flag::Stateless);
    if (gb18030.isValid()) {
        name = gb18030.decode(bytes);
        if (!gb18030.hasError())
            return name;
    }
    const char *guessed = zip_get_name(archive, index, ZIP_FL_ENC_STRICT);
    return guessed ? QString::fromUtf8(guessed) : QString::fromLatin1(bytes);
}

QFileDevice::Permissions permissionsFromMode(quint32 mode)
{
    QFileDevice::Permissions result;
    const struct { quint32 bit; QFileDevice::Permissions flags; } map[] = {
        {S_IRUSR, QFileDevice::ReadOwner | QFileDevice::ReadUser},
        {S_IWUSR, QFileDevice::WriteOwner | QFileDevice::WriteUser},
        {S_IXUSR, QFileDevice::ExeOwner | QFileDevice::ExeUser},
        {S_IRGRP, QFileDevice::ReadGroup},
        {S_IWGRP, QFileDevice::WriteGroup},
        {S_IXGRP, QFileDevice::ExeGroup},
        {S_IROTH, QFileDevice::ReadOther},
        {S_IWOTH, QFileDevice::WriteOther},
        {S_IXOTH, QFileDevice::ExeOther},
    };
    for (const auto &m : map) {
        if (mode & m.bit)
            result |= m.flags;
    }
    return result;
}

// The process umask, read without changing it (umask() itself would race with
// other threads creating files).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = status.read(64 * 1024).split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(value & 0777);
            }
        }
    }
    return 022;
}

// Stored modes keep their permission bits (so programs stay executable), lose
// set-id and sticky bits, always let the owner read and write, and honour the
// umask like any other newly created file.
mode_t fileModeFor(const ArchiveEntry &entry, mode_t umaskBits)
{
    mode_t mode = entry.unixMode ? mode_t(entry.unixMode & 0777) : mode_t(0666);
    mode |= S_IRUSR | S_IWUSR;
    return mode & ~umaskBits;
}

// The archive as libzip sees it: one descriptor read in whole blocks.
// libzip's own file source goes through stdio in 4 KiB pieces and seeks before
// most of them, which costs more system time than the data itself.
class ArchiveFileSource
{
public:
    // A source over a copy of fd: every reader of one archive reads the same
    // file, whatever happens to its name meanwhile.
    static zip_source_t *duplicate(int fd, zip_error_t *error)
    {
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) {
            zip_error_set(error, ZIP_ER_OPEN, errno);
            return nullptr;
        }
        return adopt(copy, error);
    }

private:
    // Takes fd over; closes it when no source comes of it.
    static zip_source_t *adopt(int fd, zip_error_t *error)
    {
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            zip_error_set(error, ZIP_ER_OPEN, 0);
            return nullptr;
        }
        auto *self = new ArchiveFileSource(fd, qint64(st.st_size), st.st_mtime);
        zip_source_t *source = zip_source_function_create(&ArchiveFileSource::callback, self, error);
        if (!source)
            delete self;
        return source;
    }

    ArchiveFileSource(int fd, qint64 size, time_t mtime)
        : m_fd(fd)
        , m_size(size)
        , m_mtime(mtime)
        , m_block(ExtractBlockSize, Qt::Uninitialized)
    {
        zip_error_init(&m_error);
    }

    ~ArchiveFileSource()
    {
        ::close(m_fd);
        zip_error_fini(&m_error);
    }

    qint64 readBlock(char *out, qint64 length, qint64 at)
    {
        for (;;) {
            const ssize_t n = ::pread(m_fd, out, size_t(length), off_t(at));
            if (n >= 0 || errno != EINTR)
                return n;
        }
    }

    zip_int64_t read(char *out, qint64 length)
    {
        qint64 done = 0;
        while (done < length && m_position < m_size) {
            const bool buffered = m_position >= m_blockStart && m_position < m_blockStart + m_blockLength;
            if (!buffered && length - done >= m_block.size()) {
                // Large requests go straight to the caller's memory.
                const qint64 n = readBlock(out + done, length - done, m_position);
                if (n < 0) {
                    zip_error_set(&m_error, ZIP_ER_READ, errno);
                    return -1;
                }
                if (n == 0)
                    break;
                done += n;
                m_position += n;
                continue;
            }
            if (!buffered) {
                const qint64 n = readBlock(m_block.data(), m_block.size(), m_position);
                if (n < 0) {
                    zip_error_set(&m_error, ZIP_ER_READ, errno);
                    return -1;
                }
                if (n == 0)
                    break;
                m_blockStart = m_position;
                m_blockLength = n;
            }
            const qint64 n = qMin(m_blockStart + m_blockLength - m_position, length - done);
            std::memcpy(out + done, m_block.constData() + (m_position - m_blockStart), size_t(n));
            done += n;
            m_position += n;
        }
        return done;
    }

    static zip_int64_t callback(void *userdata, void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto *self = static_cast<ArchiveFileSource *>(userdata);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            self->m_position = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return self->read(static_cast<char *>(data), qint64(qMin<zip_uint64_t>(length, INT64_MAX)));
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->size = zip_uint64_t(self->m_size);
            st->mtime = self->m_mtime;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(*st);
        }
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t position = zip_source_seek_compute_offset(
                zip_uint64_t(self->m_position), zip_uint64_t(self->m_size), data, length, &self->m_error);
            if (position < 0)
                return -1;
            self->m_position = position;
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return self->m_position;
        case ZIP_SOURCE_ACCEPT_EMPTY:
            // An empty file is not an archive.
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->m_error, data, length);
        case ZIP_SOURCE_FREE:
            delete self;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_ACCEPT_EMPTY,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&self->m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    int m_fd;
    qint64 m_size;
    time_t m_mtime;
    qint64 m_position = 0;
    QByteArray m_block;
    qint64 m_blockStart = 0;
    qint64 m_blockLength = 0;
    zip_error_t m_error;
};

struct ZipFileCloser
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(qMin(size, WritePieceSize)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// A file being written beside its final name. It only takes that name once it
// is complete and checked; otherwise it is removed.
class PendingFile
{
public:
    PendingFile() = default;
    PendingFile(PendingFile &&other) noexcept
        : m_path(std::exchange(other.m_path, QByteArray()))
        , m_fd(std::exchange(other.m_fd, -1))
        , m_error(other.m_error)
    {
    }
    PendingFile &operator=(PendingFile &&other) noexcept
    {
        if (this != &other) {
            discard();
            m_path = std::exchange(other.m_path, QByteArray());
            m_fd = std::exchange(other.m_fd, -1);
            m_error = other.m_error;
        }
        return *this;
    }
    ~PendingFile() { discard(); }

    // Creates the file exclusively under a fresh name in folder; uniqueName
    // gives a new candidate name on each call.
    template <typename NameSource>
    bool create(const QString &folder, NameSource uniqueName)
    {
        for (int attempt = 0; attempt < 16; ++attempt) {
            m_path = QFile::encodeName(folder + u'/' + uniqueName());
            m_fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (m_fd >= 0)
                return true;
            m_error = errno;
            if (errno != EEXIST)
                break;
        }
        m_path.clear();
        return false;
    }

    int fd() const { return m_fd; }
    // errno of the last failed call.
    int error() const { return m_error; }

    bool commit(const QString &target, mode_t mode) { return complete(mode) && moveTo(target); }

    // The content is complete: mode set, descriptor closed.
    bool complete(mode_t mode)
    {
        if (::fchmod(m_fd, mode) != 0)
            return fail();
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            return fail();
        return true;
    }

    // Takes the final name.
    bool moveTo(const QString &target)
    {
        if (::rename(m_path.constData(), QFile::encodeName(target).constData()) != 0)
            return fail();
        m_path.clear();
        return true;
    }

    void discard()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (!m_path.isEmpty()) {
            ::unlink(m_path.constData());
            m_path.clear();
        }
    }

private:
    bool fail()
    {
        m_error = errno;
        return false;
    }

    QByteArray m_path;
    int m_fd = -1;
    int m_error = 0;
};

// When a running process started, in the kernel's clock ticks since boot;
// -1 when that cannot be read. With its number it names one process: a number
// is handed out again once its process has ended.
qint64 processStartTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.read(4096);
    // The program name, in parentheses, may hold spaces and parentheses itself.
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    bool ok = false;
    const qint64 ticks = fields.size() > 19 ? fields.at(19).toLongLong(&ok) : -1;
    return ok ? ticks : -1;
}

qint64 ownStartTicks()
{
    static const qint64 ticks = processStartTicks(QCoreApplication::applicationPid());
    return ticks;
}

// A part file of an extraction that ended without cleaning up (a kill): named
// like one, and its writer (the process number and start in the name, where
// there are) no longer runs. A number that runs again, but a process started
// at another time, is another program that got the number later.
bool isLeftoverPartFile(const QByteArray &name)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^\\.tarsenn-extract-(?:([0-9]{1,10})(?:s([0-9]{1,20}))?-)?[0-9a-f]{16}-[0-9]{1,20}\\.part$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(name));
    if (!match.hasMatch())
        return false;
    if (match.capturedLength(1) == 0)
        return true;
    const qint64 pid = match.captured(1).toLongLong();
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return true;
    const bool own = pid == QCoreApplication::applicationPid();
    if (!own && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    if (match.capturedLength(2) == 0)
        return false;
    // Unknown start (another user's process hidden from this one): kept.
    const qint64 started = own ? ownStartTicks() : processStartTicks(pid);
    return started >= 0 && started != match.captured(2).toLongLong();
}

// Removes the leftover part files of earlier runs from one folder below the
// root. Only regular files go, by their name in the folder (never through a
// link).
void removeLeftoverPartFiles(const QString &root, const QString &relative)
{
    const QString folder = relative == u'.' ? root : root + u'/' + relative;
    if (folder != root && !isPathInsideRoot(folder, root))
        return;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent *item = ::readdir(dir)) {
        const QByteArray name(item->d_name);
        if (!name.startsWith(".tarsenn-extract-") || !isLeftoverPartFile(name))
            continue;
        struct stat st {};
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(fd, name.constData(), 0);
    }
    ::closedir(dir);
}

QString parentOf(const QString &relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf(u'/');
    return slash < 0 ? QStringLiteral(".") : relativePath.left(slash);
}

// State of one extraction run.
class Extraction
{
public:
    // stopBefore, when given, holds the list position of the earliest entry
    // that failed in another worker: entries after it stop between blocks.
    Extraction(zip_t *archive, const QString &root, const std::atomic<bool> *cancelled,
               const std::atomic<qsizetype> *stopBefore = nullptr)
        : m_archive(archive)
        , m_root(root)
        , m_cancelled(cancelled)
        , m_stopBefore(stopBefore)
        , m_buffer(ExtractBlockSize, Qt::Uninitialized)
        , m_umask(currentUmask())
        , m_tag(QRandomGenerator::global()->generate64())
    {
    }

    // Creates relative (already cleaned) below the root, refusing to pass
    // through a link or to leave the root. Folders checked once are
    // remembered, with their parents, for the rest of the run.
    bool makeFolder(const QString &relative)
    {
        if (relative == u'.' || m_readyFolders.contains(relative))
            return true;
        const QString target = m_root + u'/' + relative;
        if (!isPathInsideRoot(target, m_root) || !QDir().mkpath(target))
            return false;
        // mkpath also succeeds when the folder was already there; make sure it
        // is a real folder and that no link appeared on the way.
        if (!QFileInfo(target).isDir() || !isPathInsideRoot(target, m_root))
            return false;
        for (QString folder = relative; folder != u'.' && !m_readyFolders.contains(folder); folder = parentOf(folder))
            m_readyFolders.insert(folder);
        return true;
    }

    bool isCancelled() const { return m_cancelled && m_cancelled->load(); }
    // True when this entry need not go on: the run was cancelled, or an
    // earlier entry failed in another worker (whose failure is then reported).
    bool shouldStop(qsizetype position) const
    {
        return isCancelled() || (m_stopBefore && m_stopBefore->load() < position);
    }

    // Streams one file entry into place. Size is tested before CRC-32, and a
    // file failing either never reaches its target name. position is the
    // entry's place in the list.
    // With `keep`, the checked file is handed over complete but under its
    // temporary name, and *target says where it goes: the caller moves it.
    InstallResult extractFile(const ArchiveEntry &entry, qsizetype position = 0, PendingFile *keep = nullptr,
                              QString *keepTarget = nullptr)
    {
        if (entry.size > MaxArchiveEntrySize)
            return InstallResult::failure(MsgEntryTooLarge.arg(entry.path));

        const QString relative = cleanArchivePath(entry.path);
        const QString parent = parentOf(relative);
        if (!makeFolder(parent))
            return InstallResult::failure(MsgCreateExtractDir.arg(parent));

        const QString target = m_root + u'/' + relative;
        if (relative == u'.' || !isPathInsideRoot(target, m_root))
            return InstallResult::failure(MsgCannotWrite.arg(entry.path));

        PendingFile pending;
        const bool created = pending.create(parent == u'.' ? m_root : m_root + u'/' + parent, [this] {
            const qint64 started = ownStartTicks();
            const QString writer = started < 0 ? QString::number(QCoreApplication::applicationPid())
                                               : QStringLiteral("%1s%2").arg(QCoreApplication::applicationPid()).arg(started);
            return QStringLiteral(".tarsenn-extract-%1-%2-%3.part")
                .arg(writer)
                .arg(m_tag, 16, 16, QLatin1Char('0'))
                .arg(++m_counter);
        });
        if (!created)
            return InstallResult::failure(writeFailure(pending.error(), entry));

        qint64 total = 0;
        uLong crc = crc32_z(0L, Z_NULL, 0);
        bool readFailed = false;
        ZipFilePtr file(zip_fopen_index(m_archive, zip_uint64_t(entry.index), 0));
        if (!file) {
            readFailed = true;
        } else {
            for (;;) {
                const zip_int64_t n = zip_fread(file.get(), m_buffer.data(), zip_uint64_t(m_buffer.size()));
                if (n < 0) {
                    // libzip's own checks (CRC, length, inflate) end up here.
                    readFailed = true;
                    break;
                }
                if (n == 0)
                    break;
                total += n;
                // More data than listed: stop here; the size test below fails.
                if (total > entry.size)
                    break;
                crc = crc32_z(crc, reinterpret_cast<const Bytef *>(m_buffer.constData()), size_t(n));
                if (!writeAll(pending.fd(), m_buffer.constData(), n))
                    return InstallResult::failure(MsgShortWrite.arg(entry.path));
                // A large entry is stopped between its blocks too.
                if (shouldStop(position))
                    return InstallResult::failure(MsgExtractionCancelled);
            }
        }

        if (total != entry.size)
            return InstallResult::failure(MsgSizeMismatch.arg(entry.path).arg(entry.size).arg(total));
        if (quint32(crc) != entry.crc32 || readFailed)
            return InstallResult::failure(MsgCrcMismatch.arg(entry.path));

        if (keep) {
            if (!pending.complete(fileModeFor(entry, m_umask)))
                return InstallResult::failure(writeFailure(pending.error(), entry));
            *keep = std::move(pending);
            *keepTarget = target;
            return InstallResult::ok();
        }
        if (!pending.commit(target, fileModeFor(entry, m_umask)))
            return InstallResult::failure(writeFailure(pending.error(), entry));
        return InstallResult::ok();
    }

    // A full volume is said so, whichever call noticed it.
    static QString writeFailure(int error, const ArchiveEntry &entry)
    {
        return ReplaceJournal::isOutOfSpace(error) ? MsgShortWrite.arg(entry.path) : MsgCannotWrite.arg(entry.path);
    }

private:

    zip_t *m_archive;
    QString m_root;
    const std::atomic<bool> *m_cancelled;
    const std::atomic<qsizetype> *m_stopBefore;
    QByteArray m_buffer;
    mode_t m_umask;
    quint64 m_tag;
    quint64 m_counter = 0;
    QSet<QString> m_readyFolders;
};

} // namespace

quint32 archiveCrc32(const QByteArray &bytes)
{
    return quint32(crc32_z(crc32_z(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.constData()),
                           size_t(bytes.size())));
}

bool isGamePackageVersionText(const QString &version)
{
    return versionPattern().match(version).hasMatch();
}

namespace {

// A read-only libzip handle over a copy of the archive's descriptor, or null.
zip_t *openArchiveHandle(int fd)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = ArchiveFileSource::duplicate(fd, &error);
    zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive && source)
        zip_source_free(source);
    return archive;
}

} // namespace

ZipArchiveReader::ZipArchiveReader(const QString &archivePath)
{
    // Non-blocking so that a pipe planted at the path cannot stall the open;
    // the source refuses anything that is not a regular file.
    m_fd = ::open(QFile::encodeName(archivePath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0)
        return;
    zip_t *archive = openArchiveHandle(m_fd);
    if (!archive) {
        close();
        return;
    }

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || count > MaxArchiveEntryCount) {
        zip_discard(archive);
        close();
        return;
    }
    m_entries.reserve(qsizetype(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_uint64_t index = zip_uint64_t(i);
        zip_stat_t st;
        zip_stat_init(&st);
        const char *rawName = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        if (!rawName || zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) != 0
            || !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_CRC) || st.size > zip_uint64_t(INT64_MAX)) {
            zip_discard(archive);
            m_entries.clear();
            close();
            return;
        }

        ArchiveEntry entry;
        entry.index = i;
        entry.path = decodeEntryName(archive, index, rawName);
        entry.crc32 = st.crc;
        entry.size = qint64(st.size);

        zip_uint8_t opsys = ZIP_OPSYS_DEFAULT;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0)
            attributes = 0;
        // Unix-style tools store st_mode in the upper half; MS-DOS style ones
        // only the attribute byte, where 0x10 marks a folder.
        const quint32 mode = attributes >> 16;
        const quint32 type = mode & S_IFMT;
        const bool dosFolder = opsys != ZIP_OPSYS_UNIX && (attributes & 0x10);
        entry.isSymLink = type == S_IFLNK;
        entry.isDir = !entry.isSymLink
                      && (entry.path.endsWith(u'/') || entry.path.endsWith(u'\\') || type == S_IFDIR || dosFolder);
        entry.isFile = !entry.isDir && !entry.isSymLink;
        if (mode != 0) {
            entry.unixMode = mode;
            entry.permissions = permissionsFromMode(mode);
        } else {
            entry.permissions = permissionsFromMode(entry.isDir ? 0755 : 0644);
        }
        m_entries.append(entry);
    }
    m_archive = archive;
}

ZipArchiveReader::~ZipArchiveReader()
{
    close();
}

void ZipArchiveReader::close()
{
    if (m_archive) {
        zip_discard(m_archive);
        m_archive = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

zip_t *ZipArchiveReader::openAnotherHandle() const
{
    if (!m_archive || m_fd < 0)
        return nullptr;
    zip_t *archive = openArchiveHandle(m_fd);
    // The same file must list the same entries; anything else is not ours.
    if (archive && zip_get_num_entries(archive, 0) != zip_int64_t(m_entries.size())) {
        zip_discard(archive);
        return nullptr;
    }
    return archive;
}

QString cleanArchivePath(const QString &path)
{
    QString slashed = path;
    slashed.replace(u'\\', u'/');
    return QDir::cleanPath(slashed);
}

bool isUnsafeArchiveEntry(const ArchiveEntry &entry)
{
    const QString cleaned = cleanArchivePath(entry.path);
    if (entry.isSymLink || cleaned.isEmpty())
        return true;
    if (cleaned == QLatin1String(".."))
        return true;
    if (cleaned.startsWith(QLatin1String("../")) || cleaned.startsWith(u'/'))
        return true;
    // Drive paths (C:/x) and drive-relative ones (C:x); UNC paths start with
    // "/" once backslashes are turned.
    if (cleaned.size() >= 2 && cleaned.at(1) == u':')
        return true;
    return false;
}

QByteArray readZipEntryData(ZipArchiveReader &reader, const ArchiveEntry &entry, qint64 maxBytes)
{
    QByteArray data;
    if (!reader.isOpen() || entry.index < 0 || maxBytes < 0)
        return data;
    ZipFilePtr file(zip_fopen_index(reader.handle(), zip_uint64_t(entry.index), 0));
    if (!file)
        return data;
    const qint64 limit = qMin(entry.size, maxBytes) + 1;
    data.resize(qsizetype(limit));
    qint64 total = 0;
    while (total < limit) {
        const zip_int64_t n = zip_fread(file.get(), data.data() + total, zip_uint64_t(limit - total));
        if (n <= 0)
            break;
        total += n;
    }
    data.truncate(qsizetype(total));
    return data;
}

bool archiveContainsAnyFile(const ZipArchiveReader &reader, const QStringList &relativePaths)
{
    QStringList wanted;
    wanted.reserve(relativePaths.size());
    for (const QString &path : relativePaths)
        wanted.append(cleanArchivePath(path));
    for (const ArchiveEntry &entry : reader.entries()) {
        if (entry.isFile && wanted.contains(cleanArchivePath(entry.path)))
            return true;
    }
    return false;
}

InstallResult judgeArchiveEntries(const QList<ArchiveEntry> &entries)
{
    for (const ArchiveEntry &entry : entries) {
        if (isUnsafeArchiveEntry(entry))
            return InstallResult::failure(MsgUnsafePath.arg(entry.path));
    }
    for (const ArchiveEntry &entry : entries) {
        if (entry.isFile && entry.size > MaxArchiveEntrySize)
            return InstallResult::failure(MsgEntryTooLarge.arg(entry.path));
    }
    return InstallResult::ok();
}

InstallResult extractZipEntries(ZipArchiveReader &reader, const QList<ArchiveEntry> &entries,
                                const QString &destination, const ExtractionControl &control)
{
    const QString root = cleanAbsolutePath(destination);
    if (!reader.isOpen() || root.isEmpty())
        return InstallResult::failure(MsgArchiveUnreadable);

    // Folders first, on this thread: cheap, and every file's folder then
    // exists before the workers start.
    Extraction folders(reader.handle(), root, control.cancelled);
    QList<qsizetype> files;
    QSet<QString> fileFolders;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ArchiveEntry &entry = entries.at(i);
        if (entry.isSymLink)
            return InstallResult::failure(MsgUnsafePath.arg(entry.path));
        if (entry.isDir && !folders.makeFolder(cleanArchivePath(entry.path)))
            return InstallResult::failure(MsgCreateExtractDir.arg(entry.path));
        if (entry.isFile) {
            files.append(i);
            fileFolders.insert(parentOf(cleanArchivePath(entry.path)));
        }
    }
    // A run killed while it wrote into these folders left its part files
    // there; this run writes the same files again, so they go now.
    for (const QString &folder : std::as_const(fileFolders))
        removeLeftoverPartFiles(root, folder);

    const int workers = int(qMin<qsizetype>(archiveWorkerCount(control.workers), files.size()));
    if (workers <= 1) {
        int done = 0;
        for (const qsizetype index : std::as_const(files)) {
            if (folders.isCancelled())
                return InstallResult::failure(MsgExtractionCancelled);
            const InstallResult result = folders.extractFile(entries.at(index));
            if (!result.success)
                return result;
            if (control.afterFile)
                control.afterFile(++done);
        }
        return InstallResult::ok();
    }

    // Several workers take the files in list order, each with its own handle
    // of the archive (libzip handles are not shared between threads) and its
    // own buffer, and write them under temporary names. The files take their
    // final names in list order, one after the other, so that what is in
    // place after a failure or a cancel is exactly what a run that wrote
    // them one by one leaves: every file before the failed one and none
    // after it (those are removed unseen).
    QList<zip_t *> handles;
    const auto discardHandles = qScopeGuard([&handles] {
        for (zip_t *handle : std::as_const(handles))
            zip_discard(handle);
    });
    for (int i = 1; i < workers; ++i) {
        zip_t *handle = reader.openAnotherHandle();
        if (!handle)
            return InstallResult::failure(MsgArchiveUnreadable);
        handles.append(handle);
    }

    struct Outcome
    {
        bool known = false;
        InstallResult result;
        PendingFile file;
        QString target;
    };
    std::vector<Outcome> outcomes(size_t(files.size()));
    std::atomic<qsizetype> next{0};
    // Entries after this list position need not be written (see shouldStop).
    std::atomic<qsizetype> stopBefore{std::numeric_limits<qsizetype>::max()};
    QMutex mutex;
    qsizetype head = 0; // the next file to take its final name
    bool stopped = false;
    InstallResult failure;
    int done = 0;

    // One worker at a time moves the files whose turn has come into place,
    // in list order; it lets go of the lock for each rename, so that the
    // others hand in their files and go on meanwhile.
    bool renaming = false;

    // Under the lock (which it may release and take again).
    auto advance = [&](QMutexLocker<QMutex> &locker) {
        if (renaming)
            return; // the worker renaming sees this file when its turn comes
        renaming = true;
        while (!stopped && head < files.size() && outcomes.at(size_t(head)).known) {
            // Only the renaming worker touches a known outcome.
            Outcome &outcome = outcomes.at(size_t(head));
            const ArchiveEntry &entry = entries.at(files.at(head));
            if (!outcome.result.success) {
                failure = outcome.result;
            } else if (control.cancelled && control.cancelled->load()) {
                failure = InstallResult::failure(MsgExtractionCancelled);
            } else {
                locker.unlock();
                const bool moved = outcome.file.moveTo(outcome.target);
                locker.relock();
                if (moved) {
                    outcome.target.clear();
                    if (control.afterFile)
                        control.afterFile(++done);
                    ++head;
                    continue;
                }
                failure = InstallResult::failure(Extraction::writeFailure(outcome.file.error(), entry));
            }
            stopped = true;
            stopBefore.store(head);
        }
        renaming = false;
    };

    auto work = [&](zip_t *handle) {
        Extraction extraction(handle, root, control.cancelled, &stopBefore);
        for (;;) {
            const qsizetype slot = next.fetch_add(1);
            if (slot >= files.size() || slot > stopBefore.load())
                return;
            PendingFile file;
            QString target;
            InstallResult result = extraction.isCancelled()
                ? InstallResult::failure(MsgExtractionCancelled)
                : extraction.extractFile(entries.at(files.at(slot)), slot, &file, &target);
            QMutexLocker locker(&mutex);
            Outcome &outcome = outcomes.at(size_t(slot));
            outcome.result = std::move(result);
            outcome.file = std::move(file);
            outcome.target = target;
            outcome.known = true;
            // Nothing after a failed entry will take its name.
            if (!outcome.result.success && slot < stopBefore.load())
                stopBefore.store(slot);
            advance(locker);
            if (stopped && slot >= head)
                return;
        }
    };

    {
        QThreadPool pool;
        pool.setMaxThreadCount(workers - 1);
        for (zip_t *handle : std::as_const(handles))
            pool.start([&work, handle] { work(handle); });
        work(reader.handle());
        pool.waitForDone();
    }
    {
        // Every file was handed in; whatever is still waiting takes its name.
        QMutexLocker locker(&mutex);
        advance(locker);
    }
    // Files written past a failure never take their names; `outcomes` removes
    // them when it goes.
    if (stopped)
        return failure;
    return InstallResult::ok();
}

int archiveWorkerCount(int requested)
{
    const int cores = qMax(1, QThread::idealThreadCount());
    return requested > 0 ? qMin(requested, cores) : cores;
}

InstallResult installArchive(const QString &archivePath, const QString &destination, const ExtractionControl &control)
{
    if (archivePath.isEmpty() || !QFileInfo::exists(archivePath))
        return InstallResult::failure(MsgArchiveMissing);

    ZipArchiveReader reader(archivePath);
    if (!reader.isOpen())
        return InstallResult::failure(MsgArchiveUnreadable);
    const QList<ArchiveEntry> &entries = reader.entries();
    if (entries.isEmpty())
        return InstallResult::failure(MsgArchiveEmpty);
    // Every entry is judged before anything is written.
    if (const InstallResult judged = judgeArchiveEntries(entries); !judged.success)
        return judged;
    if (destination.isEmpty() || !QDir().mkpath(destination))
        return InstallResult::failure(MsgCreateInstallDir);

    return extractZipEntries(reader, entries, destination, control);
}

GamePackageVersionCheck readPackageGameVersion(const QString &archivePath, const QString &installedVersionFile,
                                               const QString &targetVersion, const QStringList &candidatePaths)
{
    GamePackageVersionCheck check;
    const QString target = stripVersionPrefix(targetVersion);
    if (target.isEmpty()) {
        check.message = QStringLiteral("游戏包版本校验失败：目标版本为空");
        return check;
    }

    bool provided = false;
    {
        ZipArchiveReader reader(archivePath);
        if (!reader.isOpen()) {
            check.message = MsgArchiveUnreadable;
            return check;
        }
        provided = archiveContainsAnyFile(reader, candidatePaths);
    }
    const QString missing = QStringLiteral("游戏包版本校验失败：安装包未提供有效的游戏版本文件");
    if (!provided) {
        check.message = missing;
        return check;
    }

    const QString installed = readVersionFile(installedVersionFile);
    if (installed.isEmpty()) {
        check.message = missing;
        return check;
    }
    if (installed.compare(target, Qt::CaseInsensitive) != 0) {
        check.message = QStringLiteral("游戏包版本校验失败：包内版本 %1，目标版本 %2").arg(installed, target);
        return check;
    }
    check.ok = true;
    check.version = installed;
    return check;
}

QString stripVersionPrefix(const QString &text)
{
    QString result = text;
    result.remove(QChar(0xFEFF));
    result.remove(QChar(0x0000));
    result = result.trimmed();
    if (result.startsWith(u'v') || result.startsWith(u'V'))
        result.remove(0, 1);
    return result.trimmed();
}

QString readVersionFile(const QString &path)
{
    // Opened without waiting and judged as opened: another program may swap
    // the file for a pipe or a device after any look by name, and a read that
    // waits for a writer would hold the launcher's window.
    if (path.isEmpty())
        return QString();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return QString();
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxVersionFileBytes)
        return QString();
    // One spare byte tells a file that grows meanwhile.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype total = 0;
    while (total < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return QString();
        if (n == 0)
            break;
        total += n;
    }
    if (total > st.st_size)
        return QString();
    bytes.truncate(total);
    return stripVersionPrefix(QString::fromUtf8(bytes));
}
