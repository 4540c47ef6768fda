/*
 * Turns a folder into a content build: chunk objects named by their SHA-256 and a manifest that
 * lists the path, size and chunk hashes of each file taken. build walks the tree to choose paths,
 * sorts them, then reads the files chunk by chunk and hands new chunks to writeObject. The
 * manifest is assembled in memory, checked by the launcher's parser and written last, so it never
 * names an object that is not yet in place. Objects written before a failure stay in the output
 * folder.
 */
#include "tools/contentbuild/contentbuild.h"

#include "install/archiveinstaller.h"

#include "install/gamecontentinternal.h"
#include "install/gamecontentupdate.h"
#include "platform/sha256.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace ContentBuild {

namespace {

// Gives an empty string when the file is missing, unreadable or larger than the limit; build then
// reports that there is no version. The size is checked before the read, so an oversized file is
// never loaded.
QString versionFromFolder(const QString &sourceDir)
{
    QFile file(sourceDir + QLatin1Char('/') + QLatin1String(GameContentUpdate::VersionFilePath));
    if (!file.open(QIODevice::ReadOnly) || file.size() > GameContentUpdate::VersionFileLimit)
        return {};
    return stripVersionPrefix(QString::fromUtf8(file.readAll()));
}

bool writeObject(const QString &objectsDir, const QByteArray &hash, const QByteArray &bytes, QString *error)
{
    // Objects are named by their hash and written under a temporary name
    // first, so a reader never sees half an object. Durability is not needed:
    // a build interrupted by a crash is simply built again.
    const QString path = objectsDir + QLatin1Char('/') + QString::fromLatin1(hash);
    // The name is the hash of the content, so an object left by an earlier build stands for the
    // same bytes and can be reused.
    if (QFileInfo::exists(path))
        return true;
    const QString temporary = path + QLatin1String(".part");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        file.remove();
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    file.close();
    if (!QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

} // namespace

Result build(const QString &sourceDir, const QString &outDir, const QString &version)
{
    Result result;
    const QString root = QDir::cleanPath(QFileInfo(sourceDir).absoluteFilePath());
    if (!QFileInfo(root).isDir() || QFileInfo(root).isSymLink()) {
        result.error = QStringLiteral("not a folder: %1").arg(sourceDir);
        return result;
    }
    result.version = version.isEmpty() ? versionFromFolder(root) : version;
    if (result.version.isEmpty()) {
        result.error = QStringLiteral("no version given and no readable %1").arg(
            QLatin1String(GameContentUpdate::VersionFilePath));
        return result;
    }

    QStringList paths;
    // Hidden and System bring in dot files, dangling links and special files, so the checks below
    // can refuse or report them instead of missing them silently. Links to folders are listed but
    // not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const QString relative = QDir(root).relativeFilePath(info.absoluteFilePath());
        // Checked before isDir and isFile, because both follow a link and would answer for its
        // target.
        if (info.isSymLink()) {
            result.error = QStringLiteral("links are not allowed in a content build: %1").arg(relative);
            return result;
        }
        if (info.isDir())
            continue;
        if (!info.isFile()) {
            result.error = QStringLiteral("not a regular file: %1").arg(relative);
            return result;
        }
        if (!GameContentUpdate::isUpdatablePath(relative)) {
            result.skippedPaths.append(relative);
            continue;
        }
        paths.append(relative);
    }
    // QString's own order compares UTF-16 units, which differs from byte order beyond U+FFFF:
    // U+1F600 starts with D83D and would sort before U+FF01, while in UTF-8 its first byte F0
    // sorts after EF.
    std::sort(paths.begin(), paths.end(),
              [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    std::sort(result.skippedPaths.begin(), result.skippedPaths.end());

    const QString objectsDir = outDir + QLatin1String("/objects");
    if (!QDir().mkpath(objectsDir)) {
        result.error = QStringLiteral("cannot create %1").arg(objectsDir);
        return result;
    }

    QJsonArray files;
    // Shared by the whole build, so a chunk that occurs in several files is written once and
    // counted once in objectCount, while totalBytes counts it each time.
    QSet<QByteArray> objects;
    for (const QString &relative : std::as_const(paths)) {
        QFile file(root + QLatin1Char('/') + relative);
        if (!file.open(QIODevice::ReadOnly)) {
            result.error = QStringLiteral("cannot read %1").arg(relative);
            return result;
        }
        QJsonArray chunks;
        qint64 size = 0;
        while (true) {
            // A file of two and a half chunk sizes gives three hashes, the last for the shorter
            // rest; an empty file gives an empty chunk list and size 0.
            const QByteArray bytes = file.read(GameContentUpdate::ChunkSize);
            if (bytes.isEmpty())
                break;
            const QByteArray hash = Sha256::hashHex(bytes);
            if (!objects.contains(hash)) {
                if (!writeObject(objectsDir, hash, bytes, &result.error))
                    return result;
                objects.insert(hash);
            }
            chunks.append(QString::fromLatin1(hash));
            size += bytes.size();
        }
        // read also returns nothing on an error, so this catches a file cut short by a failed read
        // as well as one that grew or shrank.
        if (size != file.size()) {
            result.error = QStringLiteral("file changed while reading: %1").arg(relative);
            return result;
        }
        QJsonObject entry;
        entry.insert(QLatin1String("path"), relative);
        entry.insert(QLatin1String("size"), size);
        entry.insert(QLatin1String("chunks"), chunks);
        files.append(entry);
        result.totalBytes += size;
    }

    QJsonObject manifest;
    manifest.insert(QLatin1String("schema"), 1);
    manifest.insert(QLatin1String("product"), QLatin1String(GameContentUpdate::ProductName));
    manifest.insert(QLatin1String("version"), result.version);
    manifest.insert(QLatin1String("files"), files);
    result.manifest = QJsonDocument(manifest).toJson(QJsonDocument::Compact);
    result.manifestSha256 = Sha256::hashHex(result.manifest);

    // The launcher's own parser is the judge of what a build may hold.
    try {
        GameContentUpdate::parseContentManifest(result.manifest, result.manifestSha256, result.version);
    } catch (const GameContentError &error) {
        result.error = error.message();
        return result;
    }

    QSaveFile out(outDir + QLatin1String("/manifest"));
    if (!out.open(QIODevice::WriteOnly) || out.write(result.manifest) != result.manifest.size() || !out.commit()) {
        result.error = QStringLiteral("cannot write %1/manifest").arg(outDir);
        return result;
    }
    result.fileCount = int(paths.size());
    result.objectCount = int(objects.size());
    result.ok = true;
    return result;
}

} // namespace ContentBuild
