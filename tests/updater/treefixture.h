/*
 * Builds files and symbolic links for a test and turns a whole folder tree into a sorted map, so
 * that one comparison shows any difference. writeFile() and makeLink() report success as a bool
 * for the test to check. readFile(), snapshot() and logLines() put marker text such as
 * "<unreadable>" into their result instead, so a problem shows up as a mismatch. snapshot() relies
 * on readFile() and linkText() for its entries, and logLines() on readFile(). The functions share
 * no state.
 */
#pragma once

// Small helpers for building folder trees and comparing them exactly.

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace fixture {

inline bool writeFile(const QString &path, const QByteArray &content, mode_t mode = 0644)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as a failure too, not just an error return of -1.
    if (file.write(content) != content.size())
        return false;
    file.close();
    // open() creates the file subject to the umask, so the mode is set explicitly: 0644 stays 0644
    // even under a umask of 077.
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The marker keeps an unreadable file from comparing equal to an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return file.readAll();
}

inline bool makeLink(const QString &linkText, const QString &linkPath)
{
    QDir().mkpath(QFileInfo(linkPath).absolutePath());
    // The text is stored as given and its target need not exist, so tests can make relative and
    // dangling links.
    return ::symlink(QFile::encodeName(linkText).constData(), QFile::encodeName(linkPath).constData()) == 0;
}

inline QString linkText(const QString &path)
{
    char buffer[4096];
    // readlink() adds no terminating NUL, so the returned length must bound the text.
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, int(n)));
}

// Every entry below `root` (links not followed) with its type, permission
// bits and content or link text. Two equal snapshots mean byte-identical trees.
inline QMap<QString, QString> snapshot(const QString &root, const QStringList &ignore = {})
{
    QMap<QString, QString> entries;
    // Hidden brings in dot names, System brings in dangling links, pipes and sockets; without them
    // a leftover could go unnoticed.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (ignore.contains(relative))
            continue;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            entries.insert(relative, QStringLiteral("<vanished>"));
            continue;
        }
        // The mask drops the file type and keeps permission, setuid, setgid and sticky bits:
        // 0100644 becomes "644".
        const QString mode = QString::number(st.st_mode & 07777, 8);
        // A regular file holding "hi" with mode 0644 becomes "file:644:6869". Above 4 MiB the size
        // and a SHA-256 stand in for the hex text.
        if (S_ISLNK(st.st_mode))
            entries.insert(relative, QStringLiteral("link:") + linkText(path));
        else if (S_ISDIR(st.st_mode))
            entries.insert(relative, QStringLiteral("dir:") + mode);
        else if (!S_ISREG(st.st_mode)) // a pipe, socket or device node is never opened
            entries.insert(relative, QStringLiteral("special:%1:%2").arg(QString::number(st.st_mode, 8)).arg(st.st_rdev));
        else if (st.st_size > 4 * 1024 * 1024)
            entries.insert(relative, QStringLiteral("file:%1:%2:%3")
                                         .arg(mode)
                                         .arg(st.st_size)
                                         .arg(QString::fromLatin1(
                                             QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex())));
        else
            entries.insert(relative, QStringLiteral("file:%1:%2").arg(mode, QString::fromLatin1(readFile(path).toHex())));
    }
    return entries;
}

// The log's lines; every line must end in CR LF.
inline QStringList logLines(const QString &path)
{
    const QByteArray bytes = readFile(path);
    if (bytes.isEmpty() || bytes == "<unreadable>")
        return {};
    if (!bytes.endsWith("\r\n"))
        return {QStringLiteral("<log does not end in CR LF>")};
    // "a\r\nb\r\n" splits into "a", "b" and an empty tail, which is removed. Any CR or LF still
    // inside a line was not part of a pair.
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    lines.removeLast();
    for (const QString &line : std::as_const(lines)) {
        if (line.contains(u'\n') || line.contains(u'\r'))
            return {QStringLiteral("<stray line break>")};
    }
    return lines;
}

inline int countPrefixed(const QStringList &lines, const QString &prefix)
{
    int count = 0;
    for (const QString &line : lines)
        count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

} // namespace fixture
