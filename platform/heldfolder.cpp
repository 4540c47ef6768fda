/*
 * Carries out file operations below a folder held open by descriptor, so that renaming the folder
 * or swapping a link on the way to it does not redirect them. A relative path is split and its
 * folders are opened one after another without following links, each checked to lie on the held
 * folder's mount; the last element is then given by name to a call that works relative to its
 * parent's descriptor. Failures are told as errno values, with 0 for success. Tree removal keeps
 * its own list of levels, and whole-file writes go through a temporary neighbour and a rename.
 */
#include "platform/heldfolder.h"

#include "platform/pathsafety.h"

#include <QFile>
#include <QList>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

// Folders on the way are held with O_PATH: no read permission needed, and
// every *at call accepts them.
constexpr int HeldWalkFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The elements of a relative path, or EINVAL for one that is empty, climbs
// or names nothing.
int heldSplit(const QString &relative, QList<QByteArray> *parts)
{
    if (relative.isEmpty())
        return EINVAL;
    // Empty parts are kept so that they can be refused: "a/b" gives two elements, while "/a",
    // "a//b" and "a/" give EINVAL. An accepted path has at least one element, which openParent()
    // relies on when it takes the last.
    const QStringList elements = relative.split(u'/', Qt::KeepEmptyParts);
    for (const QString &element : elements) {
        // A null character would end the C string early, and the kernel would act on a shorter
        // name than the one checked here.
        if (element.isEmpty() || element == QLatin1String(".") || element == QLatin1String("..")
            || element.contains(QChar(0)))
            return EINVAL;
        parts->append(QFile::encodeName(element));
    }
    return 0;
}

// An openat of a folder without following a link failed: a link there is
// reported as ELOOP whatever the call said (O_PATH gives ENOTDIR for it).
int heldWalkError(int dirFd, const QByteArray &name, int error)
{
    // ENOTDIR may also mean a plain file, so the entry is looked at once more and only a link
    // changes the answer. That look comes after the failed call, so it serves the report and
    // decides nothing else.
    if (error == ENOTDIR || error == ELOOP) {
        struct stat st {};
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            return ELOOP;
    }
    return error;
}

// A descriptor that reads as the folder itself (fsync, fchmod, listing need
// one; O_PATH descriptors do not do).
int heldOpenReadable(int dirFd, const QByteArray &name)
{
    // An empty name reopens dirFd's own folder through ".". This asks for read permission, so it
    // can fail on a folder that could be held with O_PATH.
    const int fd = ::openat(dirFd, name.isEmpty() ? "." : name.constData(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd;
}

// The mount an entry lies on (name empty: the descriptor's own file).
struct HeldMount
{
    dev_t device = 0;
    quint64 id = 0; // 0: not told by the kernel
};

int heldMountAt(int dirFd, const QByteArray &name, HeldMount *mount)
{
    struct statx sx {};
    // AT_EMPTY_PATH makes the call look at dirFd itself. With a name, a link is examined and not
    // followed, and AT_NO_AUTOMOUNT keeps the look from setting off a mount.
    const int flags = (name.isEmpty() ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW) | AT_NO_AUTOMOUNT;
    if (::statx(dirFd, name.isEmpty() ? "" : name.constData(), flags, STATX_MNT_ID, &sx) != 0)
        return errno;
    mount->device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    // stx_mask tells which fields the kernel filled in; without the bit, stx_mnt_id means nothing.
    mount->id = (sx.stx_mask & STATX_MNT_ID) ? quint64(sx.stx_mnt_id) : 0;
    return 0;
}

// 0 when the entry lies on `own`, EXDEV when on another mount, else the
// error of the look.
int heldOnMount(const HeldMount &own, int dirFd, const QByteArray &name = {})
{
    HeldMount seen;
    if (const int error = heldMountAt(dirFd, name, &seen))
        return error;
    // The device number alone misses a bind mount of the same file system, so the mount ids are
    // compared as well when both are known. Against an own device 5 with id 30, an entry with 5
    // and 41 gives EXDEV, while 5 and 0 passes.
    if (seen.device != own.device || (own.id && seen.id && seen.id != own.id))
        return EXDEV;
    return 0;
}

// One folder on the way down of a removal: its name in the folder above, its
// identity (checked when the walk climbs back into it), the subfolders still to
// visit from its last reading, and the entries that could not go.
struct HeldRemovalLevel
{
    QByteArray name;
    dev_t device = 0;
    ino_t inode = 0;
    QList<QByteArray> folders;
    // Tells that a reading is due. It is cleared before a reading and set again when that reading
    // meets an entry that is not in kept.
    bool unread = true;
    // Later readings skip these names, without which an entry that cannot go would keep the walk
    // busy for ever. If the set is not empty, the folder itself has to stay too.
    QSet<QByteArray> kept;
};

// Subfolders noted per reading of a folder; the rest wait for the next one.
constexpr qsizetype HeldRemovalBatch = 256;

// Removes the folder at name below parentFd and all it holds, depth first,
// without recursion: one folder is held open at a time and the way back up is
// "..", checked against the folder the walk came from, so neither the stack
// nor the descriptors grow with the depth, and a path is only spelt out for a
// message. A folder moved away meanwhile ends the walk there.
int heldRemoveTreeAt(int parentFd, const QByteArray &name, const QString &path, QString *failedAt,
                     const HeldMount &mount)
{
    int problem = 0;
    QList<HeldRemovalLevel> levels;
    const auto pathBelow = [&](const QByteArray &child) {
        QString where = path;
        // Starts at 1 because level 0 is the folder that path already names. With levels for the
        // top, "a" and "b", the child "c" gives path/a/b/c.
        for (qsizetype i = 1; i < levels.size(); ++i)
            where += u'/' + QFile::decodeName(levels.at(i).name);
        return child.isEmpty() ? where : where + u'/' + QFile::decodeName(child);
    };
    // Keeps the first failure while the walk goes on to remove what it can. The place is stored
    // only in an empty string, so a caller has to pass one to learn it.
    const auto failed = [&](const QString &where, int error) {
        if (failedAt && failedAt->isEmpty())
            *failedAt = where;
        if (!problem)
            problem = error;
    };
    int fd = heldOpenReadable(parentFd, name);
    if (fd < 0) {
        // A tree that is already gone counts as removed.
        if (errno == ENOENT)
            return 0;
        if (errno == ENOTDIR || errno == ELOOP) {
            // A file or link where a folder was: only the entry itself goes.
            if (::unlinkat(parentFd, name.constData(), 0) == 0 || errno == ENOENT)
                return 0;
        }
        failed(path, errno);
        return problem;
    }
    struct stat st {};
    // What another volume mounted here holds is not the tree's to remove.
    if (const int error = ::fstat(fd, &st) != 0 ? errno : heldOnMount(mount, fd)) {
        ::close(fd);
        failed(path, error);
        return problem;
    }
    levels.append(HeldRemovalLevel{name, st.st_dev, st.st_ino, {}, true, {}});

    for (;;) {
        // The reference is lost once levels grows or shrinks, so such a step below is followed by
        // continue, a return or a fresh levels.last().
        HeldRemovalLevel &level = levels.last();
        if (level.folders.isEmpty() && level.unread) {
            // Files and links go as they are met; folders are noted. A reading
            // that met anything is followed by another once the noted folders
            // are done, until one meets nothing but what could not go.
            level.unread = false;
            // closedir() closes the descriptor that fdopendir() was given. The listing therefore
            // gets a duplicate, and fd stays open for the calls that work relative to it.
            const int listing = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            DIR *dir = listing < 0 ? nullptr : ::fdopendir(listing);
            if (!dir) {
                const int error = errno;
                if (listing >= 0)
                    ::close(listing);
                failed(pathBelow({}), error);
                // No real entry to be removed is called ".", so this only marks the folder as one
                // that stays. Its parent then takes its name into kept and does not try to remove
                // it.
                level.kept.insert(QByteArrayLiteral("."));
            }
            while (const dirent *item = dir ? ::readdir(dir) : nullptr) {
                const QByteArray child(item->d_name);
                if (child == "." || child == ".." || level.kept.contains(child))
                    continue;
                struct stat entry {};
                // An entry that cannot be looked at is passed over. If it is still there at the
                // end, removing the folder fails and is reported then, unless something kept has
                // already ruled that out.
                if (::fstatat(fd, child.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                level.unread = true;
                if (S_ISDIR(entry.st_mode)) {
                    // Bounds the memory for a wide folder: of 300 subfolders that can all be
                    // removed, one reading notes 256 and the next the other 44.
                    if (level.folders.size() < HeldRemovalBatch && !level.folders.contains(child))
                        level.folders.append(child);
                } else if (::unlinkat(fd, child.constData(), 0) != 0 && errno != ENOENT) {
                    failed(pathBelow(child), errno);
                    level.kept.insert(child);
                }
            }
            if (dir)
                ::closedir(dir);
            continue;
        }
        if (!level.folders.isEmpty()) {
            const QByteArray child = level.folders.takeLast();
            const int inner = ::openat(fd, child.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0) {
                // If the unlinkat below fails, its errno replaces this one, so the report tells
                // why the entry could not go and not why it could not be opened as a folder.
                int error = errno;
                if (error == ENOENT)
                    continue;
                // Replaced by a file or link meanwhile: the entry itself goes.
                if ((error == ENOTDIR || error == ELOOP)
                    && (::unlinkat(fd, child.constData(), 0) == 0 || (error = errno) == ENOENT))
                    continue;
                failed(pathBelow(child), error);
                level.kept.insert(child);
                continue;
            }
            // Checked before the walk enters, so a volume mounted inside the tree keeps its
            // content; the mount point is reported with EXDEV and kept.
            if (const int error = ::fstat(inner, &st) != 0 ? errno : heldOnMount(mount, inner)) {
                ::close(inner);
                failed(pathBelow(child), error);
                level.kept.insert(child);
                continue;
            }
            ::close(fd);
            fd = inner;
            levels.append(HeldRemovalLevel{child, st.st_dev, st.st_ino, {}, true, {}});
            continue;
        }

        // Everything in this folder went, or what is left could not go.
        const HeldRemovalLevel done = levels.takeLast();
        if (levels.isEmpty()) {
            ::close(fd);
            // The top folder is removed by name through parentFd. If anything below was kept the
            // attempt is left out, since the cause is already noted in problem.
            if (done.kept.isEmpty() && ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                failed(path, errno);
            return problem;
        }
        const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Saved at once, because close() may change errno.
        const int upError = errno;
        ::close(fd);
        fd = up;
        HeldRemovalLevel &parent = levels.last();
        if (up < 0 || ::fstat(up, &st) != 0 || st.st_dev != parent.device || st.st_ino != parent.inode) {
            // Moved away while it was emptied: what it is below now is not
            // the tree's.
            if (up >= 0)
                ::close(up);
            // Put back so that pathBelow() spells the path of the folder that was moved and not
            // that of its parent.
            levels.append(done);
            // ESTALE stands for a ".." that could be opened but could not be confirmed as the
            // folder the walk came from.
            failed(pathBelow({}), up < 0 ? upError : ESTALE);
            return problem;
        }
        // A folder with something left in it cannot be removed. Handing its name up avoids a
        // second error for the same cause and a second visit.
        if (!done.kept.isEmpty())
            parent.kept.insert(done.name);
        else if (::unlinkat(fd, done.name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            failed(pathBelow(done.name), errno);
            parent.kept.insert(done.name);
        }
    }
}

int heldWriteAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write() may take fewer bytes than asked: if 6 of 10 go, the next turn starts at data + 6
        // with 4 left. A call interrupted before it wrote anything is repeated.
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        left -= n;
    }
    return 0;
}

int heldRename(int fromFd, const QByteArray &fromName, int toFd, const QByteArray &toName, bool replace)
{
    // renameat() puts the new entry in the place of the old one in a single step, so a reader
    // finds one or the other and no gap between them.
    if (replace)
        return ::renameat(fromFd, fromName.constData(), toFd, toName.constData()) == 0 ? 0 : errno;
#ifdef RENAME_NOREPLACE
    if (::renameat2(fromFd, fromName.constData(), toFd, toName.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two mean that the flag or the call is not supported here. Other errors, EEXIST among
    // them, are the real answer and must not lead to the plain rename below.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // File systems without RENAME_NOREPLACE: the callers' locks keep other
    // writers out, so looking first is enough.
    struct stat st {};
    if (::fstatat(toFd, toName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(fromFd, fromName.constData(), toFd, toName.constData()) == 0 ? 0 : errno;
}

} // namespace

// The folder that holds a path's last element, together with that element's name. For "f" the
// descriptor is borrowed from the HeldFolder, which has to stay open meanwhile; for "a/f" it was
// opened on the way and is closed here. Copying an owning one would close the descriptor twice.
struct HeldFolder::Parent
{
    int fd = -1;
    bool owned = false;
    QByteArray name;
    ~Parent()
    {
        if (owned && fd >= 0)
            ::close(fd);
    }
};

// Takes ownership of fd. The mount is noted once here and is what later steps below this folder
// are compared with; if statx() fails, the device number alone comes from fstat().
HeldFolder::HeldFolder(int fd, const QString &path) : m_fd(fd), m_path(path)
{
    HeldMount mount;
    if (heldMountAt(fd, {}, &mount) == 0) {
        m_device = mount.device;
        m_mountId = mount.id;
    } else if (struct stat st {}; ::fstat(fd, &st) == 0) {
        m_device = st.st_dev;
    }
}

HeldFolder::~HeldFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

HeldFolder::HeldFolder(HeldFolder &&other) noexcept
    : m_fd(other.m_fd), m_path(std::move(other.m_path)), m_device(other.m_device), m_mountId(other.m_mountId)
{
    // Without this both objects would close the same descriptor, the second time perhaps after its
    // number had been given to another file.
    other.m_fd = -1;
}

HeldFolder &HeldFolder::operator=(HeldFolder &&other) noexcept
{
    // Assigning to itself would otherwise close the descriptor it is about to keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        m_device = other.m_device;
        m_mountId = other.m_mountId;
        other.m_fd = -1;
    }
    return *this;
}

HeldFolder HeldFolder::open(const QString &path, AtPath atPath, int *error)
{
    const QString clean = cleanAbsolutePath(path);
    int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    // O_NOFOLLOW concerns the last element only; links in earlier parts of the path are still
    // followed by the kernel.
    if (atPath == AtPath::RefuseLink)
        flags |= O_NOFOLLOW;
    const QByteArray native = QFile::encodeName(clean);
    const int fd = clean.isEmpty() ? -1 : ::open(native.constData(), flags);
    if (fd < 0) {
        // errno is read before lstat() can overwrite it. A path that came back empty from
        // cleanAbsolutePath() was not given to the kernel and counts as EINVAL.
        int cause = clean.isEmpty() ? EINVAL : errno;
        struct stat st {};
        if (cause == ENOTDIR && atPath == AtPath::RefuseLink && ::lstat(native.constData(), &st) == 0
            && S_ISLNK(st.st_mode))
            cause = ELOOP;
        if (error)
            *error = cause;
        return {};
    }
    if (error)
        *error = 0;
    return HeldFolder(fd, clean);
}

HeldFolder HeldFolder::folder(const QString &relative, int *error) const
{
    // Stands as the answer when this folder is not open. An empty relative path ends in EINVAL
    // through openParent(), unlike in status(), where it means the held folder itself.
    int cause = EBADF;
    if (isOpen()) {
        Parent parent;
        cause = openParent(relative, &parent);
        if (!cause) {
            const int fd = ::openat(parent.fd, parent.name.constData(), HeldWalkFlags);
            cause = fd < 0 ? heldWalkError(parent.fd, parent.name, errno)
                           : heldOnMount({m_device, m_mountId}, fd);
            if (!cause) {
                if (error)
                    *error = 0;
                // The descriptor now belongs to the returned object, so it must not be closed
                // here.
                return HeldFolder(fd, pathOf(relative));
            }
            if (fd >= 0)
                ::close(fd);
        }
    }
    if (error)
        *error = cause;
    return {};
}

QString HeldFolder::pathOf(const QString &relative) const
{
    if (relative.isEmpty())
        return m_path;
    // A held "/" already ends in a slash and gives "/a"; "/srv" gives "/srv/a". The text comes
    // from the path used at opening, so it does not follow a later rename of the folder.
    return m_path.endsWith(u'/') ? m_path + relative : m_path + u'/' + relative;
}

int HeldFolder::openParent(const QString &relative, Parent *parent) const
{
    if (!isOpen())
        return EBADF;
    QList<QByteArray> parts;
    if (const int error = heldSplit(relative, &parts))
        return error;
    int current = m_fd;
    bool owned = false;
    // For "a/b/c" this opens a, then b below it, and leaves "c" unopened for the caller. For "c"
    // alone it does not run, and the held descriptor itself is handed out as not owned.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const int next = ::openat(current, parts.at(i).constData(), HeldWalkFlags);
        const int error = next < 0 ? heldWalkError(current, parts.at(i), errno)
                                   : heldOnMount({m_device, m_mountId}, next);
        // Closed only now because heldWalkError() still needed it for its look. The owned flag
        // protects m_fd, which is where the walk starts.
        if (owned)
            ::close(current);
        if (error) {
            if (next >= 0)
                ::close(next);
            return error;
        }
        current = next;
        owned = true;
    }
    // Filled in only on success, so after an error the caller's Parent has nothing to close.
    parent->fd = current;
    parent->owned = owned;
    parent->name = parts.last();
    return 0;
}

int HeldFolder::status(const QString &relative, struct stat *st) const
{
    if (relative.isEmpty())
        return !isOpen() ? EBADF : ::fstat(m_fd, st) == 0 ? 0 : errno;
    Parent parent;
    if (const int error = openParent(relative, &parent))
        return error;
    if (::fstatat(parent.fd, parent.name.constData(), st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    // st is already filled when this gives EXDEV, so callers should go by the result before they
    // use it.
    return heldOnMount({m_device, m_mountId}, parent.fd, parent.name);
}

// O_NOFOLLOW and O_CLOEXEC are added whatever flags holds, so a link as the last element is not
// followed. After an error *fd is -1; after success the caller has to close it. The mode matters
// only when flags asks for a file to be created.
int HeldFolder::openFile(const QString &relative, int flags, mode_t mode, int *fd) const
{
    *fd = -1;
    Parent parent;
    if (const int error = openParent(relative, &parent))
        return error;
    *fd = ::openat(parent.fd, parent.name.constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (*fd < 0)
        return errno;
    // A file mounted over the entry is another volume's.
    if (const int error = heldOnMount({m_device, m_mountId}, *fd)) {
        ::close(*fd);
        *fd = -1;
        return error;
    }
    return 0;
}

int HeldFolder::readFile(const QString &relative, qint64 limit, QByteArray *content) const
{
    // A pipe, socket or device node is never opened: opening one can block,
    // or do something to the device.
    struct stat seen {};
    if (const int error = status(relative, &seen))
        return error;
    if (!S_ISREG(seen.st_mode))
        return S_ISLNK(seen.st_mode) ? ELOOP : EINVAL;
    int fd = -1;
    // Something else may take the file's place after status(). O_NONBLOCK keeps the open from
    // waiting on a pipe put there, and the fstat() below then refuses it.
    if (const int error = openFile(relative, O_RDONLY | O_NONBLOCK, 0, &fd))
        return error;
    struct stat st {};
    int error = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : st.st_size > limit ? EFBIG : 0;
    QByteArray bytes;
    if (!error) {
        // The extra byte reveals growth. For a file of 100 bytes the buffer holds 101: reading 100
        // means complete, 101 means it grew and fewer means it shrank, and the last two give
        // EAGAIN.
        bytes.resize(qsizetype(st.st_size) + 1);
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = errno;
                break;
            }
            if (n == 0)
                break;
            got += n;
        }
        // Grown or shrunk while read: not one state of the file.
        if (!error && got != qsizetype(st.st_size))
            error = EAGAIN;
        bytes.truncate(got);
    }
    ::close(fd);
    // On an error the caller's content stays as it was.
    if (!error)
        *content = std::move(bytes);
    return error;
}

int HeldFolder::writeFileAtomically(const QString &relative, const QByteArray &content, mode_t mode,
                                    const std::function<int()> &alongside) const
{
    Parent parent;
    if (const int error = openParent(relative, &parent))
        return error;
    const QByteArray temporary = parent.name + ".tmp";
    // Clears what an interrupted write may have left, even a folder, because O_EXCL below refuses
    // an existing name. The temporary name is fixed, so a path may have only one writer at a time.
    if (const int error = heldRemoveTreeAt(parent.fd, temporary, pathOf(relative) + QLatin1String(".tmp"), nullptr,
                                           {m_device, m_mountId}))
        return error;
    const int fd = ::openat(parent.fd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            mode);
    if (fd < 0)
        return errno;
    int error = heldWriteAll(fd, content);
    int besideError = 0;
    {
        std::thread beside;
        // Runs while fsync() waits for the disk, so the two waits overlap. It is started even if
        // the write failed, and it must not throw, since an exception leaving a std::thread ends
        // the program. The join has to come before besideError is read.
        if (alongside)
            beside = std::thread([&] { besideError = alongside(); });
        if (!error && ::fsync(fd) != 0)
            error = errno;
        if (beside.joinable())
            beside.join();
    }
    if (!error)
        error = besideError;
    // close() can still bring a late write error. EINTR is let pass because Linux has released the
    // descriptor by then.
    if (::close(fd) != 0 && !error && errno != EINTR)
        error = errno;
    // The rename has to follow the sync; the other way round, a crash could leave the final name
    // on incomplete content. An error from alongside also stops it, and the old file then stays in
    // place.
    if (!error)
        error = heldRename(parent.fd, temporary, parent.fd, parent.name, true);
    if (error) {
        ::unlinkat(parent.fd, temporary.constData(), 0);
        return error;
    }
    // The rename survives a crash for certain only once the folder is synced as well. A failure
    // here does not change the result, as the new file is already in place.
    const int folder = heldOpenReadable(parent.fd, {});
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}

int HeldFolder::readLink(const QString &relative, QByteArray *text) const
{
    Parent parent;
    if (const int error = openParent(relative, &parent))
        return error;
    QByteArray buffer(4096, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlinkat(parent.fd, parent.name.constData(), buffer.data(), size_t(buffer.size()));
        if (n < 0)
            return errno;
        // readlinkat() cuts a long text without saying so, so a full buffer may hold just a part.
        // 4095 bytes in a buffer of 4096 are complete; 4096 lead to another try with 8192.
        if (n < buffer.size()) {
            buffer.truncate(n);
            *text = buffer;
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

int HeldFolder::openFolderReadable(const QString &relative, Parent *parent, int *fd) const
{
    // An empty path means the held folder itself and leaves parent unfilled. Otherwise the last
    // element passes the same link and mount checks as the folders before it. After success the
    // caller owns *fd.
    if (relative.isEmpty()) {
        if (!isOpen())
            return EBADF;
        *fd = heldOpenReadable(m_fd, {});
        return *fd < 0 ? errno : 0;
    }
    if (const int error = openParent(relative, parent))
        return error;
    *fd = heldOpenReadable(parent->fd, parent->name);
    if (*fd < 0)
        return heldWalkError(parent->fd, parent->name, errno);
    if (const int error = heldOnMount({m_device, m_mountId}, *fd)) {
        ::close(*fd);
        *fd = -1;
        return error;
    }
    return 0;
}

int HeldFolder::entryNames(const QString &relative, QStringList *names) const
{
    Parent parent;
    int fd = -1;
    if (const int error = openFolderReadable(relative, &parent, &fd))
        return error;
    // From here the stream owns fd and closedir() closes it; only if this call fails does fd have
    // to be closed by hand.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    // Cleared only once the folder can be read, so an earlier error leaves the caller's list
    // alone. The names come in the order the kernel gives them, unsorted.
    names->clear();
    while (const dirent *item = ::readdir(dir)) {
        const QByteArray name(item->d_name);
        if (name != "." && name != "..")
            names->append(QFile::decodeName(name));
    }
    ::closedir(dir);
    return 0;
}

int HeldFolder::makeLink(const QByteArray &text, const QString &relative) const
{
    Parent parent;
    if (const int error = openParent(relative, &parent))
        return error;
    // The text is stored as given, without a check of where it leads; an existing entry gives
    // EEXIST and is not replaced.
    return ::symlinkat(text.constData(), parent.fd, parent.name.constData()) == 0 ? 0 : errno;
}

int HeldFolder::makeFolder(const QString &relative, mode_t mode) const
{
    Parent parent;
    if (const int error = openParent(relative, &parent))
        return error;
    // Created closed to others, so nobody else gets in before the wanted mode is set. fchmod() is
    // needed for the exact mode as well: under a umask of 022, mkdirat() alone would turn 0775
    // into 0755.
    if (::mkdirat(parent.fd, parent.name.constData(), 0700) != 0)
        return errno;
    const int fd = heldOpenReadable(parent.fd, parent.name);
    if (fd < 0)
        return errno;
    const int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int HeldFolder::makeParents(const QString &relative) const
{
    if (!isOpen())
        return EBADF;
    QList<QByteArray> parts;
    if (const int error = heldSplit(relative, &parts))
        return error;
    int current = m_fd;
    bool owned = false;
    int error = 0;
    // The last element is not created: "a/b/f" makes a and b where they are missing, and "f" alone
    // makes nothing.
    for (qsizetype i = 0; i + 1 < parts.size() && !error; ++i) {
        const QByteArray &name = parts.at(i);
        int next = ::openat(current, name.constData(), HeldWalkFlags);
        if (next < 0 && errno == ENOENT) {
            // EEXIST means that someone else made the entry in between; the open that follows
            // decides whether it is a folder. The umask applies to 0777 here.
            if (::mkdirat(current, name.constData(), 0777) != 0 && errno != EEXIST)
                error = errno;
            else
                next = ::openat(current, name.constData(), HeldWalkFlags);
        }
        if (!error && next < 0)
            error = heldWalkError(current, name, errno);
        if (!error && (error = heldOnMount({m_device, m_mountId}, next)) != 0) {
            ::close(next);
            next = -1;
        }
        if (owned)
            ::close(current);
        // After an error next is -1 at this point, so the loop ends and the close below is left
        // out.
        current = next;
        owned = true;
    }
    if (owned && current >= 0)
        ::close(current);
    return error;
}

int HeldFolder::setFolderMode(const QString &relative, mode_t mode) const
{
    Parent parent;
    int fd = -1;
    if (const int error = openFolderReadable(relative, &parent, &fd))
        return error;
    // Works on the opened descriptor, so the mode goes to the folder that was checked even if its
    // name has passed to something else meanwhile.
    const int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int HeldFolder::removeFile(const QString &relative) const
{
    Parent parent;
    if (const int error = openParent(relative, &parent))
        return error;
    // A link is removed itself and its target left alone; a folder is refused and needs
    // removeFolder().
    return ::unlinkat(parent.fd, parent.name.constData(), 0) == 0 ? 0 : errno;
}

int HeldFolder::removeFolder(const QString &relative) const
{
    Parent parent;
    if (const int error = openParent(relative, &parent))
        return error;
    // Takes an empty folder only; one with content stays as it is and needs removeTree().
    return ::unlinkat(parent.fd, parent.name.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int HeldFolder::removeTree(const QString &relative, QString *failedAt) const
{
    Parent parent;
    if (const int error = openParent(relative, &parent)) {
        // If a folder on the way is missing, the tree below it is gone too, so repeating a removal
        // is no error.
        if (error == ENOENT)
            return 0;
        if (failedAt)
            *failedAt = pathOf(relative);
        return error;
    }
    return heldRemoveTreeAt(parent.fd, parent.name, pathOf(relative), failedAt, {m_device, m_mountId});
}

int HeldFolder::syncFolder(const QString &relative) const
{
    Parent parent;
    int fd = -1;
    if (const int error = openFolderReadable(relative, &parent, &fd))
        return error;
    // Makes creations, renames and removals of entries in this folder durable; the content of the
    // files needs a sync of its own.
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int HeldFolder::syncVolume() const
{
    if (!isOpen())
        return EBADF;
    const int fd = heldOpenReadable(m_fd, {});
    if (fd < 0)
        return errno;
    // Writes out the whole file system the folder lies on, other programs' data included, so it
    // can take long.
    const int error = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

QString HeldFolder::mountCrossing(const QString &relative) const
{
    QList<QByteArray> parts;
    // An empty answer means that no crossing was found, which also covers a folder that is not
    // open, a refused path and an element that cannot be opened on the way.
    if (!isOpen() || heldSplit(relative, &parts) != 0)
        return {};
    const HeldMount own{m_device, m_mountId};
    int current = m_fd;
    bool owned = false;
    QString reached;
    QString crossing;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        reached = reached.isEmpty() ? QFile::decodeName(parts.at(i)) : reached + u'/' + QFile::decodeName(parts.at(i));
        // The element is checked before it is opened, the last one included. For "a/b/c" with a
        // volume mounted on b, a passes, b gives EXDEV and the answer is the path of "a/b". Other
        // errors are left to the open below, which ends the search if it fails.
        if (heldOnMount(own, current, parts.at(i)) == EXDEV) {
            crossing = pathOf(reached);
            break;
        }
        if (i + 1 == parts.size())
            break;
        const int next = ::openat(current, parts.at(i).constData(), HeldWalkFlags);
        if (owned)
            ::close(current);
        owned = true;
        current = next;
        if (next < 0)
            break;
    }
    if (owned && current >= 0)
        ::close(current);
    return crossing;
}

int HeldFolder::move(const HeldFolder &from, const QString &fromRelative, const HeldFolder &to,
                     const QString &toRelative)
{
    Parent source, target;
    if (const int error = from.openParent(fromRelative, &source))
        return error;
    if (const int error = to.openParent(toRelative, &target))
        return error;
    // An existing target gives EEXIST. The two held folders may differ, but a rename works within
    // one mount only, so across volumes the caller gets EXDEV and nothing is moved.
    return heldRename(source.fd, source.name, target.fd, target.name, false);
}

int HeldFolder::moveOver(const HeldFolder &from, const QString &fromRelative, const HeldFolder &to,
                         const QString &toRelative)
{
    Parent source, target;
    if (const int error = from.openParent(fromRelative, &source))
        return error;
    if (const int error = to.openParent(toRelative, &target))
        return error;
    // An existing file at the target is replaced. Like move(), this syncs nothing; a caller that
    // needs the change to survive a crash has to sync both parent folders afterwards.
    return heldRename(source.fd, source.name, target.fd, target.name, true);
}
