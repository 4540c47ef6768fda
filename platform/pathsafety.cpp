/*
 * Decides by text and by lstat whether a path lies inside a root, removes trees without following
 * links, and swaps two paths in one step. Paths go through cleanAbsolutePath first, so the tests
 * and the system calls work on one form. Removal examines the top path itself, then recurses on
 * open descriptors, so each step below is relative to a folder already held open. Each level
 * reports whether its contents are gone and whether a kept folder lies in it, and that decides
 * whether the folder itself may be removed.
 */
#include "platform/pathsafety.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

// The cleaning is textual: with the current folder /home/u, "a/../b" becomes /home/u/b, whether or
// not a is a link or exists.
QString cleanAbsolutePath(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    return QDir::cleanPath(absolute);
}

namespace {

QString rootForm(const QString &root)
{
    QString form = cleanAbsolutePath(root);
    if (!form.isEmpty() && !form.endsWith(QLatin1Char('/')))
        form += QLatin1Char('/');
    return form;
}

// Walks the components after the root; true when none is a link. Stops at the
// first component that does not exist, since nothing below it can exist.
bool componentsBelowRootAreLinkFree(const QString &pathForm, const QString &rootFormWithSlash)
{
    const QString below = pathForm.mid(rootFormWithSlash.size());
    // The slash is dropped because the loop puts one before each part. Root /data/root and path
    // /data/root/a/b give lstat on /data/root/a, then on /data/root/a/b; root "/" starts from an
    // empty text.
    QString current = rootFormWithSlash;
    current.chop(1);
    const auto parts = QStringView(below).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QStringView part : parts) {
        current += QLatin1Char('/');
        current += part;
        struct stat st {};
        if (::lstat(QFile::encodeName(current).constData(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                return true;
            return false;
        }
        if (S_ISLNK(st.st_mode))
            return false;
    }
    return true;
}

} // namespace

bool isPathLexicallyInsideRoot(const QString &path, const QString &root)
{
    const QString pathForm = cleanAbsolutePath(path);
    const QString base = rootForm(root);
    if (pathForm.isEmpty() || base.isEmpty())
        return false;
    // The size test matters for root "/": there the path "/" equals the base and would otherwise
    // pass as lying inside itself.
    return pathForm.size() > base.size() && pathForm.startsWith(base, Qt::CaseSensitive);
}

bool isPathInsideRoot(const QString &path, const QString &root)
{
    // This must come first: the walk cuts the root off by its length alone and so needs a path
    // that begins with it.
    if (!isPathLexicallyInsideRoot(path, root))
        return false;
    return componentsBelowRootAreLinkFree(cleanAbsolutePath(path), rootForm(root));
}

namespace {

// Deeper trees than this are not removed: each level holds one descriptor.
constexpr int kMaxRemovalDepth = 256;

// A folder that cannot be listed gives an empty list, not an error. The caller notices when
// removing that folder fails because it still holds entries.
std::vector<QByteArray> entryNamesOf(int folderFd)
{
    std::vector<QByteArray> names;
    // fdopendir takes over its descriptor and closedir closes it, so a duplicate goes in and
    // folderFd stays open for the caller's calls relative to it.
    const int listFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0)
        return names;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return names;
    }
    // The duplicate shares its reading position with folderFd, which a
    // caller may have read before.
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Removes everything inside the open folder; true when all of it went. A
// folder that keep() names stays whole, and so do the folders on the way to
// it (*kept tells the caller).
bool removeEntriesOfFolder(int folderFd, int depth, const FolderKeeper &keep = {}, bool *kept = nullptr)
{
    // The top folder is depth 0, so levels 0 to 256 are emptied and level 257 makes the removal
    // fail.
    if (depth > kMaxRemovalDepth)
        return false;
    bool complete = true;
    // Names are read first: removing while reading may skip entries.
    for (const QByteArray &name : entryNamesOf(folderFd)) {
        struct stat st {};
        if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that vanished since the listing counts as removed; any other error makes
            // the result false. The loop goes on either way, to remove as much as it can.
            complete = complete && errno == ENOENT;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            // Files and links alike: the entry goes, a link's target stays.
            if (::unlinkat(folderFd, name.constData(), 0) != 0 && errno != ENOENT)
                complete = false;
            continue;
        }
        // The entry may have changed since fstatat: these flags make the open fail when it is now
        // a link or a file.
        const int childFd = ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd < 0) {
            complete = false;
            continue;
        }
        // Asked before anything inside is touched, and with the descriptor, so keep() judges the
        // very folder that would be emptied.
        if (keep && keep(childFd)) {
            ::close(childFd);
            *kept = true;
            continue;
        }
        bool childKept = false;
        const bool childComplete = removeEntriesOfFolder(childFd, depth + 1, keep, &childKept);
        ::close(childFd);
        // A folder leading to a kept one cannot go, so leaving it is no failure; something left
        // beside the kept one still is.
        if (childKept) {
            *kept = true;
            complete = complete && childComplete;
            continue;
        }
        if (!childComplete || (::unlinkat(folderFd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT))
            complete = false;
    }
    return complete;
}

} // namespace

TreeRemoval removeTreeKeepingFolders(const QString &path, const FolderKeeper &keep)
{
    const QString form = cleanAbsolutePath(path);
    // The root folder is refused whatever text leads to it, "/tmp/.." included.
    if (form.isEmpty() || form == QLatin1String("/"))
        return TreeRemoval::Failed;
    const QByteArray native = QFile::encodeName(form);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? TreeRemoval::Missing : TreeRemoval::Failed;
    if (S_ISLNK(st.st_mode))
        return TreeRemoval::Link;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(native.constData()) == 0 || errno == ENOENT ? TreeRemoval::Removed : TreeRemoval::Failed;

    const int folderFd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return errno == ELOOP ? TreeRemoval::Link : TreeRemoval::Failed;
    bool kept = false;
    const bool complete = removeEntriesOfFolder(folderFd, 0, keep, &kept);
    ::close(folderFd);
    if (!complete)
        return TreeRemoval::Failed;
    if (kept)
        return TreeRemoval::Removed;
    // A folder replaced by a link meanwhile is not removed: rmdir refuses links.
    if (::rmdir(native.constData()) != 0 && errno != ENOENT)
        return TreeRemoval::Failed;
    return TreeRemoval::Removed;
}

TreeRemoval removeTreeWithoutFollowingLinks(const QString &path)
{
    // An empty keeper is never called, so no folder is kept and Removed means the path itself is
    // gone.
    return removeTreeKeepingFolders(path, {});
}

bool removeTreeIfPresent(const QString &path)
{
    switch (removeTreeWithoutFollowingLinks(path)) {
    case TreeRemoval::Removed:
    case TreeRemoval::Missing:
        return true;
    case TreeRemoval::Link:
        // The removal left the link untouched; unlink takes the link and not its target.
        return ::unlink(QFile::encodeName(cleanAbsolutePath(path)).constData()) == 0 || errno == ENOENT;
    case TreeRemoval::Failed:
        break;
    }
    return false;
}

PathExchange exchangePaths(const QString &first, const QString &second)
{
#ifdef RENAME_EXCHANGE
    const QByteArray from = QFile::encodeName(cleanAbsolutePath(first));
    const QByteArray to = QFile::encodeName(cleanAbsolutePath(second));
    // Both paths must exist: a missing one gives ENOENT and so Failed, as does a swap across
    // volumes (EXDEV). Only the errors tested below are read as a swap the system does not offer.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return PathExchange::Exchanged;
    return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP ? PathExchange::Unsupported : PathExchange::Failed;
#else
    Q_UNUSED(first);
    Q_UNUSED(second);
    return PathExchange::Unsupported;
#endif
}
