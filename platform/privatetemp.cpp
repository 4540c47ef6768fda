/*
 * Finds or creates the private folder of the current user and makes temporary files and folders in
 * it. createFile and createFolder call folder() each time, so the checks are repeated for each new
 * entry. folder() tries the system's temporary folder and then the cache folder through
 * folderUnder, which examines the base before the private folder itself. Failures come back as an
 * empty or null result, with the reason in errorText when the caller passed one.
 */
#include "platform/privatetemp.h"

#include "platform/pathsafety.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fail(QString *errorText, const QString &text)
{
    if (errorText)
        *errorText = text;
    return false;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool baseIsSafe(const QString &base, QString *errorText)
{
    struct stat st {};
    // stat follows links, so a base that is a link is judged by the folder it leads to. The
    // private folder below is examined with lstat instead.
    if (::stat(QFile::encodeName(base).constData(), &st) != 0)
        return fail(errorText, QStringLiteral("cannot examine %1: %2").arg(base, systemError(errno)));
    if (!S_ISDIR(st.st_mode))
        return fail(errorText, QStringLiteral("%1 is not a folder").arg(base));
    // The owner of a folder can rename its entries even when the sticky bit is set, so only root
    // and this user are accepted.
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return fail(errorText, QStringLiteral("%1 belongs to another user").arg(base));
    // Mode 1777 passes through its sticky bit and 0755 because only the owner may write; 0777 and
    // 0775 are refused.
    if ((st.st_mode & (S_IWOTH | S_IWGRP)) && !(st.st_mode & S_ISVTX))
        return fail(errorText, QStringLiteral("%1 lets other users rename what it holds").arg(base));
    return true;
}

} // namespace

namespace PrivateTemp {

QString folderUnder(const QString &base, QString *errorText)
{
    const QString baseForm = cleanAbsolutePath(base);
    if (baseForm.isEmpty()) {
        fail(errorText, QStringLiteral("no base folder"));
        return {};
    }
    if (!baseIsSafe(baseForm, errorText))
        return {};
    const QString path = baseForm + QStringLiteral("/tarsenn-%1").arg(::geteuid());
    const QByteArray native = QFile::encodeName(path);
    // Creating first and accepting EEXIST leaves no gap between a test and the creation. New or
    // old, the folder then goes through the same checks.
    if (::mkdir(native.constData(), 0700) == 0) {
        // The umask can only take bits away; make sure of 0700 regardless.
        ::chmod(native.constData(), 0700);
    } else if (errno != EEXIST) {
        fail(errorText, QStringLiteral("cannot create %1: %2").arg(path, systemError(errno)));
        return {};
    }
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        fail(errorText, QStringLiteral("cannot examine %1: %2").arg(path, systemError(errno)));
        return {};
    }
    if (!S_ISDIR(st.st_mode)) {
        fail(errorText, QStringLiteral("%1 is not a folder").arg(path));
        return {};
    }
    if (st.st_uid != ::geteuid()) {
        fail(errorText, QStringLiteral("%1 belongs to another user").arg(path));
        return {};
    }
    // Mode 0700 leaves 0 here, while 0750 leaves 050 and is refused, not repaired: others may
    // already have put something in it.
    if (st.st_mode & 077) {
        fail(errorText, QStringLiteral("%1 is open to other users").arg(path));
        return {};
    }
    return path;
}

QString folder(QString *errorText)
{
    // Kept apart from errorText, so that a successful fallback does not hand the caller an error.
    QString firstError;
    const QString inTemp = folderUnder(QDir::tempPath(), &firstError);
    if (!inTemp.isEmpty())
        return inTemp;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty() && QDir().mkpath(cache)) {
        QString secondError;
        const QString inCache = folderUnder(cache, &secondError);
        if (!inCache.isEmpty())
            return inCache;
        fail(errorText, firstError + QStringLiteral("; ") + secondError);
        return {};
    }
    fail(errorText, firstError);
    return {};
}

std::unique_ptr<QTemporaryFile> createFile(const QString &nameTemplate, QString *errorText)
{
    const QString dir = folder(errorText);
    if (dir.isEmpty())
        return nullptr;
    QString name = nameTemplate.isEmpty() ? QStringLiteral("tmp") : nameTemplate;
    // A slash would put the file in another folder, outside the one just checked.
    if (name.contains(QLatin1Char('/'))) {
        fail(errorText, QStringLiteral("a temporary file name cannot hold a folder"));
        return nullptr;
    }
    // "log" becomes "log.XXXXXX", and an empty template ends up as "tmp.XXXXXX".
    if (!name.contains(QLatin1String("XXXXXX")))
        name += QStringLiteral(".XXXXXX");
    auto file = std::make_unique<QTemporaryFile>(dir + QLatin1Char('/') + name);
    if (!file->open()) {
        fail(errorText, QStringLiteral("cannot create a temporary file in %1: %2").arg(dir, file->errorString()));
        return nullptr;
    }
    return file;
}

QString createFolder(const QString &prefix, QString *errorText)
{
    const QString dir = folder(errorText);
    if (dir.isEmpty())
        return {};
    if (prefix.contains(QLatin1Char('/'))) {
        fail(errorText, QStringLiteral("a temporary folder name cannot hold a folder"));
        return {};
    }
    // mkdtemp needs the six X at the very end and writes the chosen name over them in this buffer,
    // which is why the buffer is what gets returned.
    QByteArray templ = QFile::encodeName(dir + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(templ.data())) {
        fail(errorText, QStringLiteral("cannot create a temporary folder in %1: %2").arg(dir, systemError(errno)));
        return {};
    }
    return QFile::decodeName(templ);
}

} // namespace PrivateTemp
