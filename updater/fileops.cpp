/*
 * Copies, links, moves and removes files through direct system calls, so that the errno value of
 * the failing step can be handed back to the caller. The file copies meet in copyAndClose, which
 * takes over both descriptors; copyOpenedTo prepares a destination given by path, while
 * copyFileInto prepares one below a HeldFolder. Each copy follows the same order: open and check
 * the source, clear the destination, create it exclusively, then write. A bad source is therefore
 * found before the old destination is touched.
 */
#include "updater/fileops.h"

#include "updater/updateroptions.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace updater::fileops {
namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

int closeChecked(int fd)
{
    // On Linux the descriptor is already released when close reports EINTR; a second close could
    // hit a descriptor opened since by another thread.
    if (::close(fd) != 0 && errno != EINTR)
        return errno;
    return 0;
}

int writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write may take fewer bytes than asked: if 300 of 1000 go out, the next round starts at
        // byte 300 with 700 left.
        data += written;
        size -= size_t(written);
    }
    return 0;
}

// Removes a file or link at `path` if one is there; a missing path is fine.
int clearDestination(const QByteArray &path)
{
    if (::unlink(path.constData()) == 0 || errno == ENOENT)
        return 0;
    return errno;
}

// A rename is durable only once the folder holding the name is flushed too. This is best effort:
// the change is already made, so nothing is reported.
void syncFolderOf(const QString &path)
{
    QString folder = parentPath(path);
    if (folder.isEmpty())
        folder = QStringLiteral(".");
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Copies everything from in to out, with in's permission bits, and flushes
// out. Both are closed.
int copyAndClose(int in, int out, mode_t mode)
{
    int error = 0;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (got == 0)
            break;
        error = writeAll(out, buffer.data(), size_t(got));
        if (error)
            break;
    }
    // The mode is set after the writing because the file is created with 0600 and writing can
    // clear the set-user-ID bits. The mask drops the file type: 0100755 becomes 0755. Unlike the
    // mode given to open, fchmod is not cut down by the umask.
    if (!error && ::fchmod(out, mode & 07777) != 0)
        error = errno;
    if (!error && ::fsync(out) != 0)
        error = errno;
    // Some file systems report a failed write only at close, so its result counts, but an earlier
    // error is kept as the real cause.
    const int closeError = closeChecked(out);
    if (!error)
        error = closeError;
    ::close(in);
    return error;
}

// A regular file opened for reading; its mode in *mode.
int checkedSource(int in, mode_t *mode)
{
    // Asks the open descriptor, not the path, so the file checked is the very one that is read
    // afterwards.
    struct stat st {};
    if (::fstat(in, &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    *mode = st.st_mode;
    return 0;
}

EntryKind kindOf(const struct stat &st)
{
    if (S_ISLNK(st.st_mode))
        return EntryKind::Link;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Directory;
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    return EntryKind::Other;
}

// Writes a fresh destination file (by path) from an open source.
int copyOpenedTo(int in, const QString &destination)
{
    mode_t mode = 0;
    if (const int error = checkedSource(in, &mode)) {
        ::close(in);
        return error;
    }
    const QByteArray dst = native(destination);
    if (const int error = clearDestination(dst)) {
        ::close(in);
        return error;
    }
    // If something new appears at the path after the unlink, O_EXCL fails with EEXIST instead of
    // writing into it. Mode 0600 keeps the content private until copyAndClose sets the final bits.
    const int out = ::open(dst.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    const int error = copyAndClose(in, out, mode);
    if (error)
        ::unlink(dst.constData());
    return error;
}

} // namespace

EntryKind entryKindAt(const HeldFolder &folder, const QString &relative, int &errorCode)
{
    errorCode = 0;
    struct stat st {};
    if (const int error = folder.status(relative, &st)) {
        if (error == ENOENT || error == ENOTDIR)
            return EntryKind::Missing;
        // Other stands here for "unknown", so callers must look at errorCode before they trust the
        // kind.
        errorCode = error;
        return EntryKind::Other;
    }
    return kindOf(st);
}

int copyFileFreshFrom(const HeldFolder &folder, const QString &relative, const QString &destination)
{
    int in = -1;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer; this way it opens and
    // checkedSource refuses it with EINVAL.
    if (const int error = folder.openFile(relative, O_RDONLY | O_NONBLOCK, 0, &in))
        return error;
    return copyOpenedTo(in, destination);
}

int copyLinkFrom(const HeldFolder &folder, const QString &relative, const QString &destination)
{
    QByteArray text;
    // The text is read before the destination is cleared, so an unreadable link leaves the old
    // entry in place.
    if (const int error = folder.readLink(relative, &text))
        return error;
    const QByteArray dst = native(destination);
    if (const int error = clearDestination(dst))
        return error;
    return ::symlink(text.constData(), dst.constData()) == 0 ? 0 : errno;
}

int copyFileInto(const QString &source, const HeldFolder &folder, const QString &relative)
{
    const int in = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return errno;
    mode_t mode = 0;
    int error = checkedSource(in, &mode);
    if (!error)
        error = folder.makeParents(relative);
    if (!error) {
        error = folder.removeFile(relative);
        if (error == ENOENT)
            error = 0;
    }
    int out = -1;
    if (!error)
        error = folder.openFile(relative, O_WRONLY | O_CREAT | O_EXCL, 0600, &out);
    if (error) {
        ::close(in);
        return error;
    }
    error = copyAndClose(in, out, mode);
    // The result of this removal is dropped so that the caller sees why the copy failed.
    if (error)
        folder.removeFile(relative);
    return error;
}

EntryKind entryKind(const QString &path, int &errorCode)
{
    errorCode = 0;
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return EntryKind::Missing;
        errorCode = errno;
        return EntryKind::Other;
    }
    if (S_ISLNK(st.st_mode))
        return EntryKind::Link;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Directory;
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    return EntryKind::Other;
}

int copyFileFresh(const QString &source, const QString &destination)
{
    // O_NONBLOCK keeps a FIFO planted in the tree from hanging the open.
    const int in = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return errno;
    return copyOpenedTo(in, destination);
}

int copyLink(const QString &link, const QString &destination)
{
    std::vector<char> text(4096);
    ssize_t length = 0;
    for (;;) {
        length = ::readlink(native(link).constData(), text.data(), text.size());
        if (length < 0)
            return errno;
        // readlink cuts long text without an error, so a completely filled buffer may hold only
        // part of it. A result of 4096 bytes leads to another try with 8192; 4095 is known to be
        // whole.
        if (size_t(length) < text.size())
            break;
        text.resize(text.size() * 2);
    }
    text.resize(size_t(length));
    // readlink adds no terminating zero, which symlink needs.
    text.push_back('\0');
    const QByteArray dst = native(destination);
    if (const int error = clearDestination(dst))
        return error;
    if (::symlink(text.data(), dst.constData()) != 0)
        return errno;
    return 0;
}

int replaceDurably(const QString &from, const QString &to)
{
    // rename does not work across file systems; that case comes back as EXDEV, with both paths
    // unchanged.
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        return errno;
    syncFolderOf(to);
    return 0;
}

int removeFile(const QString &path)
{
    if (::unlink(native(path).constData()) != 0)
        return errno;
    return 0;
}

int removeEmptyFolder(const QString &path)
{
    if (::rmdir(native(path).constData()) != 0)
        return errno;
    return 0;
}

// With only /a present, /a/b/c gives the list /a/b, /a/b/c, which is then created in that order.
// An empty path creates nothing and returns 0.
int createFolderChain(const QString &path, QStringList *created)
{
    // Walk up to the first folder that exists, then create downwards.
    QStringList missing;
    QString current = path;
    while (!current.isEmpty()) {
        struct stat st {};
        // stat follows links, so a link to a folder counts as an existing folder.
        if (::stat(native(current).constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return ENOTDIR;
            break;
        }
        if (errno != ENOENT)
            return errno;
        missing.prepend(current);
        const QString parent = parentPath(current);
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        if (::mkdir(native(folder).constData(), 0777) != 0) {
            // Another process may have made the folder since the check. That is fine, but it is
            // not listed in created, which names only folders made here.
            if (errno == EEXIST) {
                struct stat st {};
                if (::stat(native(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode))
                    continue;
                return ENOTDIR;
            }
            return errno;
        }
        // Filled as each folder is made, so after a failure it still tells which ones now exist.
        if (created)
            created->append(folder);
    }
    return 0;
}

} // namespace updater::fileops
