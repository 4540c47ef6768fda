#include "platform/pathsafety.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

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
    return pathForm.size() > base.size() && pathForm.startsWith(base, Qt::CaseSensitive);
}

bool isPathInsideRoot(const QString &path, const QString &root)
{
    if (!isPathLexicallyInsideRoot(path, root))
        return false;
    return componentsBelowRootAreLinkFree(cleanAbsolutePath(path), rootForm(root));
}
