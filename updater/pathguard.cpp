#include "updater/pathguard.h"

#include <QDir>
#include <QFileInfo>

namespace updater {
namespace {

Qt::CaseSensitivity pathCase()
{
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

QString withTrailingSeparator(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

bool isLink(const QString &path)
{
    const QFileInfo info(path);
    return info.isSymLink() || info.isJunction();
}

// Checks the elements of `path` below `root` for links. `root` must already be
// known to be a prefix of `path` (both cleaned).
bool noLinksBelow(const QString &path, const QString &root, bool includeLast)
{
    const QString prefix = withTrailingSeparator(root);
    if (path.size() <= prefix.size())
        return true;
    const QStringList elements = path.mid(prefix.size()).split(u'/', Qt::SkipEmptyParts);
    QString current = root;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        current = withTrailingSeparator(current) + elements.at(i);
        const bool last = i == elements.size() - 1;
        if (last && !includeLast)
            break;
        if (isLink(current))
            return false;
        if (!QFileInfo::exists(current))
            break;
    }
    return true;
}

} // namespace

QString cleanAbsolutePath(const QString &path)
{
    if (path.isEmpty())
        return QString();
    return QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

bool isSameOrInside(const QString &path, const QString &folder)
{
    const QString p = cleanAbsolutePath(path);
    const QString f = cleanAbsolutePath(folder);
    if (p.isEmpty() || f.isEmpty())
        return false;
    return p.compare(f, pathCase()) == 0 || p.startsWith(withTrailingSeparator(f), pathCase());
}

bool pathsOverlap(const QString &a, const QString &b)
{
    return isSameOrInside(a, b) || isSameOrInside(b, a);
}

bool isPathInsideRoot(const QString &path, const QString &root)
{
    const QString p = cleanAbsolutePath(path);
    const QString r = cleanAbsolutePath(root);
    if (p.isEmpty() || r.isEmpty())
        return false;
    if (!p.startsWith(withTrailingSeparator(r), pathCase()) || p.size() <= withTrailingSeparator(r).size())
        return false;
    return noLinksBelow(p, r, true);
}

bool isParentChainInsideRoot(const QString &path, const QString &root)
{
    const QString p = cleanAbsolutePath(path);
    const QString r = cleanAbsolutePath(root);
    if (p.isEmpty() || r.isEmpty())
        return false;
    if (p.compare(r, pathCase()) == 0)
        return true;
    if (!p.startsWith(withTrailingSeparator(r), pathCase()))
        return false;
    return noLinksBelow(p, r, false);
}

} // namespace updater
