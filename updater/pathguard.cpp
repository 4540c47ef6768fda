#include "updater/pathguard.h"

namespace updater {

bool isSameOrInside(const QString &path, const QString &folder)
{
    const QString p = cleanAbsolutePath(path);
    const QString f = cleanAbsolutePath(folder);
    if (p.isEmpty() || f.isEmpty())
        return false;
    return p == f || isPathLexicallyInsideRoot(p, f);
}

bool pathsOverlap(const QString &a, const QString &b)
{
    return isSameOrInside(a, b) || isSameOrInside(b, a);
}

bool isParentChainInsideRoot(const QString &path, const QString &root)
{
    const QString p = cleanAbsolutePath(path);
    const QString r = cleanAbsolutePath(root);
    if (p.isEmpty() || r.isEmpty())
        return false;
    if (p == r)
        return true;
    if (!isPathLexicallyInsideRoot(p, r))
        return false;
    // Everything above the last element must be free of links; the element
    // itself is handled as what it is.
    const qsizetype slash = p.lastIndexOf(u'/');
    const QString parent = slash == 0 ? QStringLiteral("/") : p.left(slash);
    return parent == r || isPathInsideRoot(parent, r);
}

} // namespace updater
