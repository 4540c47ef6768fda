/*
 * Checks that paths are plain and then keeps them open, so that a later query can tell whether
 * they still name the same objects. Each path is made absolute first, and that form serves for the
 * check, the open and the later comparison. Callers hold what they need, do their work, and ask
 * again before relying on the paths.
 */
#include "heldpathset.h"

#include "packagepaths.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Relative paths resolve against the current directory and dot segments vanish: in C:/work,
// "a/../b" becomes C:/work/b. Different spellings of one folder thus share a key.
QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(QDir::fromNativeSeparators(path)));
}

// The canonical path also resolves links in parent folders, so a plain file below a linked folder
// is refused as well.
bool isPlain(const QFileInfo &info, const QString &absolute)
{
    return !info.isSymLink() && isSamePath(info.canonicalFilePath(), absolute);
}

} // namespace

HeldPathSet::~HeldPathSet()
{
    // Close in the order of taking; the vector itself would go backwards.
    for (Held &held : m_held)
        held.handle.close();
    m_held.clear();
    m_directories.clear();
}

bool HeldPathSet::holdDirectory(const QString &path)
{
    const QString absolute = cleanAbsolute(path);
    const QString &key = absolute;
    if (m_directories.contains(key))
        return true;
    const QFileInfo info(absolute);
    if (!info.exists() || !info.isDir() || !isPlain(info, absolute))
        return false;
    std::optional<PinnedPath> handle = PinnedPath::openDirectory(absolute);
    if (!handle)
        return false;
    m_held.push_back(Held{ absolute, std::move(*handle) });
    // Recorded only once the handle is stored, so a folder that failed to open is tried again on
    // the next call.
    m_directories.insert(key);
    return true;
}

bool HeldPathSet::holdDirectoryChain(const QString &path)
{
    const QString absolute = cleanAbsolute(path);
    const QString root = volumeRootOfPath(absolute);
    if (absolute.isEmpty() || root.isEmpty() || !holdDirectory(root))
        return false;
    if (isSamePath(absolute, root))
        return true;
    // With root C:/ and path C:/a/b the segments are a and b, and the folders are held from the
    // top down: C:/, C:/a, C:/a/b.
    const QStringList segments = absolute.mid(root.size()).split(QLatin1Char('/'));
    QString reached = root;
    for (const QString &segment : segments) {
        if (!isSafeWindowsFileName(segment))
            return false;
        reached = reached.endsWith(QLatin1Char('/')) ? reached + segment : reached + QLatin1Char('/') + segment;
        if (!holdDirectory(reached))
            return false;
    }
    return true;
}

bool HeldPathSet::holdFile(const QString &path)
{
    const QString absolute = cleanAbsolute(path);
    const QFileInfo info(absolute);
    if (!info.exists() || !info.isFile() || !isPlain(info, absolute))
        return false;
    std::optional<PinnedPath> handle = PinnedPath::openFile(absolute);
    if (!handle)
        return false;
    // Files are not entered in m_directories, so holding one twice checks and opens it twice.
    m_held.push_back(Held{ absolute, std::move(*handle) });
    return true;
}

bool HeldPathSet::stillHeld() const
{
    for (const Held &held : m_held) {
        if (!held.handle.stillAt(held.path))
            return false;
    }
    return true;
}
