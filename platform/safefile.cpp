/*
 * Reads, replaces and appends to files through POSIX calls, and judges who may write to a folder.
 * Reading hands back a file's bytes only if it stayed within the limit and looked the same before
 * and after. Replacing fills a temporary file next to the target, flushes it and renames it over
 * the target. The folder check walks from a folder up to the root, along the given path and, where
 * that differs, along the resolved one. The positional helpers and the log opener work on plain
 * descriptors and report failure by false or -1; no state is shared between calls.
 */
#include "platform/safefile.h"

#include "platform/pathsafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Size alone would miss an overwrite of equal length, so the modification time is compared down to
// the nanosecond as well.
bool sameState(const struct stat &a, const struct stat &b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
        && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

FileSnapshot failure(SnapshotError error, QString text)
{
    FileSnapshot s;
    s.error = error;
    s.errorText = std::move(text);
    return s;
}

// Closes the descriptor on every way out of the reader. Copying is deleted because two owners
// would close the same number twice, and by then it may belong to another file.
class FdCloser
{
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser() { if (m_fd >= 0) ::close(m_fd); }
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;
private:
    int m_fd;
};

} // namespace

FileSnapshot readFileSnapshot(const QString &path, qint64 maxBytes)
{
    if (path.isEmpty())
        return failure(SnapshotError::NotFound, QStringLiteral("empty path"));
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW refuses a link only as the last part of the path; links among the folders before
    // it are followed. O_NONBLOCK lets a pipe open without waiting for a writer, so that the type
    // check below can turn it away.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR)
            return failure(SnapshotError::NotFound, QStringLiteral("%1 does not exist").arg(path));
        if (code == ELOOP)
            return failure(SnapshotError::NotRegularFile, QStringLiteral("%1 is a link").arg(path));
        return failure(SnapshotError::ReadFailed, QStringLiteral("cannot open %1: %2").arg(path, systemError(code)));
    }
    FdCloser closer(fd);

    struct stat before {};
    if (::fstat(fd, &before) != 0)
        return failure(SnapshotError::ReadFailed, QStringLiteral("cannot examine %1").arg(path));
    if (!S_ISREG(before.st_mode))
        return failure(SnapshotError::NotRegularFile, QStringLiteral("%1 is not a regular file").arg(path));
    // A negative limit refuses every file, even an empty one.
    if (maxBytes < 0 || before.st_size > maxBytes)
        return failure(SnapshotError::TooLarge, QStringLiteral("%1 exceeds %2 bytes").arg(path).arg(maxBytes));

    QByteArray data;
    data.resize(qsizetype(before.st_size) + 1);  // one spare byte detects growth
    qsizetype total = 0;
    for (;;) {
        // A full buffer must grow before the next read, since a read of length 0 returns 0 and
        // would pass for the end of the file. With a 100-byte file the buffer starts at 101; if
        // 101 bytes arrive and the limit allows more, it grows to 4298 or to the limit plus one,
        // whichever is smaller. That one byte beyond the limit is what proves the file too large.
        if (total == data.size()) {
            if (total > maxBytes)
                break;
            data.resize(qMin<qint64>(maxBytes + 1, qint64(data.size()) * 2 + 4096));
        }
        const ssize_t n = ::read(fd, data.data() + total, size_t(data.size() - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failure(SnapshotError::ReadFailed, QStringLiteral("cannot read %1: %2").arg(path, systemError(errno)));
        }
        if (n == 0)
            break;
        total += n;
    }
    if (total > maxBytes)
        return failure(SnapshotError::TooLarge, QStringLiteral("%1 exceeds %2 bytes").arg(path).arg(maxBytes));

    struct stat after {};
    // The count is compared too: a file that grew between the first fstat and the last read gives
    // more bytes than its recorded size.
    if (::fstat(fd, &after) != 0 || !sameState(before, after) || total != before.st_size)
        return failure(SnapshotError::Changed, QStringLiteral("%1 changed while it was read").arg(path));
    data.truncate(total);

    FileSnapshot s;
    s.data = std::move(data);
    return s;
}

namespace {

// Returns false so that a caller can set the text and fail in one statement; errorText may be
// null.
bool setError(QString *errorText, const QString &text)
{
    if (errorText)
        *errorText = text;
    return false;
}

// A write may take only part of the data, so the loop goes on from where it stopped. On failure
// errno is still that of the write, which the caller puts into its message.
bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

// Until the rename the target is untouched, so each earlier failure leaves the old content in
// place. The new file is a new inode: other hard links to the old one keep the old content, and
// its owner is not carried over.
bool writeFileAtomically(const QString &path, const QByteArray &data, std::optional<mode_t> mode, QString *errorText)
{
    const QString target = cleanAbsolutePath(path);
    if (target.isEmpty())
        return setError(errorText, QStringLiteral("empty path"));
    const QByteArray nativeTarget = QFile::encodeName(target);

    std::optional<mode_t> finalMode = mode;
    struct stat existing {};
    // lstat sees a link itself. A rename onto a link would replace the link and leave the file it
    // names unchanged, so links are refused.
    if (::lstat(nativeTarget.constData(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode))
            return setError(errorText, QStringLiteral("%1 is a link").arg(target));
        if (!S_ISREG(existing.st_mode))
            return setError(errorText, QStringLiteral("%1 is not a regular file").arg(target));
        // A mode given by the caller wins over the existing one. The mask drops the file type:
        // 0100644 becomes 0644. With neither, the new file keeps 0666 less the umask.
        if (!finalMode)
            finalMode = existing.st_mode & 07777;
    } else if (errno != ENOENT) {
        return setError(errorText, QStringLiteral("cannot examine %1: %2").arg(target, systemError(errno)));
    }

    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    QByteArray nativeTemp;
    int fd = -1;
    // The temporary file lies in the target's own folder because a rename cannot cross volumes.
    // O_EXCL makes a name already in use fail with EEXIST, the only error that leads to another
    // try with a new random name.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        const QString name = QStringLiteral("%1/.%2.%3.tmp")
                                 .arg(folder, info.fileName())
                                 .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        nativeTemp = QFile::encodeName(name);
        fd = ::open(nativeTemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return setError(errorText, QStringLiteral("cannot create a temporary file in %1: %2").arg(folder, systemError(errno)));
    }
    if (fd < 0)
        return setError(errorText, QStringLiteral("cannot create a temporary file in %1").arg(folder));

    auto abandon = [&](const QString &text) {
        ::close(fd);
        ::unlink(nativeTemp.constData());
        return setError(errorText, text);
    };
    if (!writeAll(fd, data))
        return abandon(QStringLiteral("cannot write %1: %2").arg(target, systemError(errno)));
    // fchmod ignores the umask, and running it before the rename means the target never shows up
    // with the wrong mode.
    if (finalMode && ::fchmod(fd, *finalMode) != 0)
        return abandon(QStringLiteral("cannot set the mode of %1: %2").arg(target, systemError(errno)));
    // Flushed before the rename; otherwise a crash could leave the new name in place with its
    // content missing.
    if (::fsync(fd) != 0)
        return abandon(QStringLiteral("cannot flush %1: %2").arg(target, systemError(errno)));
    // Does not go through abandon, which would close the descriptor a second time. The error
    // number is saved first because unlink may overwrite errno.
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(nativeTemp.constData());
        return setError(errorText, QStringLiteral("cannot write %1: %2").arg(target, systemError(code)));
    }
    if (::rename(nativeTemp.constData(), nativeTarget.constData()) != 0) {
        const int code = errno;
        ::unlink(nativeTemp.constData());
        return setError(errorText, QStringLiteral("cannot replace %1: %2").arg(target, systemError(code)));
    }
    // The rename is only durable once the folder itself is flushed.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is not reported, since the new content already stands at the target.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

namespace {

// Checks one chain of folders from form up to "/". stat, not lstat: a link is
// judged by the folder it names, and the folder holding the link (which
// decides who may re-point it) is judged as the walk goes up.
bool checkFolderChain(const QString &form, QString *reason)
{
    const uid_t me = ::geteuid();
    const gid_t myGroup = ::getegid();
    QString current = form;
    bool innermost = true;
    for (;;) {
        struct stat st {};
        if (::stat(QFile::encodeName(current).constData(), &st) != 0)
            return setError(reason, QStringLiteral("cannot examine %1: %2").arg(current, systemError(errno)));
        if (!S_ISDIR(st.st_mode))
            return setError(reason, QStringLiteral("%1 is not a folder").arg(current));
        if (st.st_uid != 0 && st.st_uid != me)
            return setError(reason, QStringLiteral("%1 belongs to another user").arg(current));
        // The innermost folder may not be writable by everyone, sticky or not. Further up the
        // sticky bit is enough, because it keeps others from renaming or removing entries they do
        // not own, and the entry below was already found to belong to root or this user. So a
        // root-owned folder of mode 1777 passes as a parent but not as the folder itself.
        if (innermost) {
            if (st.st_mode & S_IWOTH)
                return setError(reason, QStringLiteral("%1 is writable by every user").arg(current));
            // Only the effective group is compared: mode 0775 passes with that group and fails
            // with any other, even a supplementary one of this user.
            if ((st.st_mode & S_IWGRP) && st.st_gid != myGroup)
                return setError(reason, QStringLiteral("%1 is writable by its group").arg(current));
        } else if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX)) {
            return setError(reason, QStringLiteral("%1 is writable by every user").arg(current));
        }
        if (current == QLatin1String("/"))
            return true;
        // Cuts the last name off the text without resolving links: /usr/lib/app, /usr/lib, /usr,
        // then "/", where the loop ends.
        current = QFileInfo(current).absolutePath();
        innermost = false;
    }
}

} // namespace

bool isTrustedProgramFolder(const QString &folder, QString *reason)
{
    const QString form = cleanAbsolutePath(folder);
    if (form.isEmpty())
        return setError(reason, QStringLiteral("empty folder"));
    if (!checkFolderChain(form, reason))
        return false;
    // The real location counts too: a link may lead into a folder whose
    // parents are open to others.
    const QString canonical = QFileInfo(form).canonicalFilePath();
    if (canonical.isEmpty())
        return setError(reason, QStringLiteral("cannot resolve %1").arg(form));
    // If /opt/app links to /srv/data/app, the first walk judged the target folder, /opt and "/";
    // this second one adds /srv/data and /srv. Without links both forms are equal and one walk is
    // enough.
    return canonical == form || checkFolderChain(canonical, reason);
}

// Returns a descriptor that the caller must close, or -1 without a reason. A missing file is
// created.
int openLogForAppend(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // Whatever stands there and is not a plain file of ours is left as it
    // is: a log is never a reason to delete or cut anything.
    struct stat seen {};
    if (::lstat(native.constData(), &seen) == 0
        && (!S_ISREG(seen.st_mode) || seen.st_uid != ::geteuid() || seen.st_nlink != 1))
        return -1;
    // Checked again on what was opened: something may have taken the place
    // meanwhile. O_NONBLOCK keeps a pipe from holding the writer up; no
    // O_TRUNC, so opening never cuts anything.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          0666);
    if (fd < 0)
        return -1;
    struct stat opened {};
    // fstat asks about the file now open, so a later swap at the path cannot alter the answer. A
    // link count other than 1 means the file has another name, whose content would grow along with
    // the log.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() && opened.st_nlink == 1)
        return fd;
    ::close(fd);
    return -1;
}

// The descriptor's own position is neither used nor moved. If 10 bytes are wanted at offset 100
// and 6 arrive, the next call asks for 4 at 106. On failure the start of out may already be
// filled.
bool readFullyAt(int fd, char *out, qint64 length, qint64 offset)
{
    while (length > 0) {
        const ssize_t n = ::pread(fd, out, size_t(length), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The end of the file before length bytes is no system error, so EIO is set to keep
            // callers from reading a stale errno.
            if (n == 0)
                errno = EIO;
            return false;
        }
        out += n;
        length -= n;
        offset += n;
    }
    return true;
}

// On failure some of the bytes may already be in the file. On Linux pwrite ignores the offset when
// the descriptor was opened with O_APPEND, so one from openLogForAppend does not suit it.
bool writeFullyAt(int fd, const char *data, qint64 length, qint64 offset)
{
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(length), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        length -= n;
        offset += n;
    }
    return true;
}

// The cast comes before the multiplication so that it runs in 64 bits: 2 s and 5 ns give
// 2000000005.
qint64 fileModifiedNs(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
}

// The change time also moves when the mode or link count changes, and programs cannot set it to a
// chosen value as they can the modification time.
qint64 fileChangedNs(const struct stat &st)
{
    return qint64(st.st_ctim.tv_sec) * 1000000000 + qint64(st.st_ctim.tv_nsec);
}
