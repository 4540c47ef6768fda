/*
 * Applies text rules to package paths, file names and folder paths. Package paths are first
 * brought to one form with "/" separators, and the segment and suffix checks work on that form.
 * Comparing folders and finding a volume root use Qt's path cleaning instead, which also resolves
 * "." and "..". No function here opens a file.
 */
#include "packagepaths.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

namespace {

constexpr int MaxRelativePathLength = 240;
constexpr int MaxFileNameLength = 255;

// Expects normalised text, since it splits on "/" only. An inner "//" yields an empty segment and
// is refused, as are "a/../b" and "a./b".
bool hasSafeSegments(const QString &normalized)
{
    const QStringList segments = normalized.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
            || segment.endsWith(QLatin1Char('.')) || segment.endsWith(QLatin1Char(' ')))
            return false;
    }
    return true;
}

// Looks at the last component alone: "a.b/Run.EXE" gives "exe", while "a.b/run" gives an empty
// suffix because the dot belongs to the folder.
QString lastSuffix(const QString &path)
{
    const QString name = normalizePackagePath(path).section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QString cleanSlashed(const QString &path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

} // namespace

QString normalizePackagePath(const QString &path)
{
    QString normal = path;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    qsizetype start = 0;
    while (start < normal.size() && normal.at(start) == QLatin1Char('/'))
        ++start;
    qsizetype end = normal.size();
    while (end > start && normal.at(end - 1) == QLatin1Char('/'))
        --end;
    // For "//a/b/" start is 2 and end is 5, which leaves "a/b". Text made of slashes alone gives
    // an empty string, as end stops at start.
    return normal.mid(start, end - start);
}

bool isSafeRelativePath(const QString &path)
{
    // The byte count matters for non-ASCII names: 100 characters of three UTF-8 bytes each are 300
    // bytes and are refused, though they are only 100 code units.
    if (path.isEmpty() || path.size() > MaxRelativePathLength || path.toUtf8().size() > MaxRelativePathLength)
        return false;
    // Must test the raw text, because normalising drops leading slashes and would turn "/etc/x"
    // into the relative "etc/x". The second character catches drive forms such as "C:x".
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\'))
        || (path.size() > 1 && path.at(1) == QLatin1Char(':')))
        return false;
    return hasSafeSegments(normalizePackagePath(path));
}

bool isForbiddenContentPath(const QString &path)
{
    static const QSet<QString> suffixes{
        QStringLiteral("dll"), QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"),
        QStringLiteral("cmd"), QStringLiteral("ps1"), QStringLiteral("js"), QStringLiteral("vbs"),
        QStringLiteral("so"), QStringLiteral("dylib"), QStringLiteral("lnk"), QStringLiteral("html"),
        QStringLiteral("htm"), QStringLiteral("cs"), QStringLiteral("shader"), QStringLiteral("compute") };
    return suffixes.contains(lastSuffix(path));
}

bool isSafeWindowsFileName(const QString &name)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\x00-\\x1f\\x7f\\\\/:*?\"<>|]"));
    // Device names stay reserved with an extension and in any letter case: "nul.txt" and "Com1"
    // match, "COM10" and "console" do not.
    static const QRegularExpression reserved(QStringLiteral("^(?:CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(?:\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (name.isEmpty() || name.size() > MaxFileNameLength)
        return false;
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.endsWith(QLatin1Char('.'))
        || name.endsWith(QLatin1Char(' ')))
        return false;
    if (forbidden.match(name).hasMatch())
        return false;
    return !reserved.match(name).hasMatch();
}

QString volumeRootOfPath(const QString &path)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:/"));
    const QString absolute = cleanSlashed(QDir::current().absoluteFilePath(path));
    // "D:/mods/lamp" gives "D:/".
    if (drive.match(absolute).hasMatch())
        return absolute.left(3);
    return QDir::rootPath();
}

bool isSamePath(const QString &a, const QString &b)
{
    // File names are case-sensitive here: "Lamp" and "lamp" are two folders.
    return cleanSlashed(a) == cleanSlashed(b);
}

QString packageMediaType(const QString &path)
{
    const QString suffix = lastSuffix(path);
    if (suffix == QLatin1String("glb"))
        return QStringLiteral("model/gltf-binary");
    if (suffix == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    // Any other suffix, or none, is reported as JSON rather than refused.
    return QStringLiteral("application/json");
}
