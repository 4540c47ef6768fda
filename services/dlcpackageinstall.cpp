/*
 * Checks a downloaded DLC ZIP against its grant and puts its content in place of the pack's
 * earlier version. installDlcPackage runs the whole path: package hash, entry table, manifest,
 * extraction into a staging folder, file hashes, then two renames that swap the folders. Each
 * stage rests on the ones before it, as the grant pins the manifest's hash and the manifest pins
 * the hash of each file it lists. A failure returns at once with a message for the player, and
 * until the swap the installed pack is not touched. The cancel flag is shared with the caller and
 * polled between steps.
 */
#include "services/dlcpackageinstall.h"

#include "install/archiveinstaller.h"
#include "install/installtarget.h"
#include "json/jsoninteger.h"
#include "platform/pathsafety.h"
#include "platform/safefile.h"
#include "platform/sha256.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

#include <cmath>
#include <sys/stat.h>

namespace {

constexpr qint64 MaxPackageSize = 2147483648LL;
// The entry limits are held against the ZIP's own table before extraction, so an archive that
// would unpack to too much is refused without filling the disk.
constexpr qint64 MaxEntryCount = 20000;
constexpr qint64 MaxEntrySize = 536870912LL;
constexpr qint64 MaxTotalSize = 4294967296LL;
constexpr qint64 MaxManifestSize = 1048576;
// Counted in UTF-16 units over the whole relative path, not per folder or file name.
constexpr int MaxRelativePathUnits = 220;

// Must stay lower case: it is compared with lower-cased paths and is the first member of the
// declared set.
const QString ManifestName = QStringLiteral("pack.json");

const QString MsgBadGrant = QStringLiteral("DLC 发行信息无效");
const QString MsgBadFolder = QStringLiteral("DLC 安装目录不安全或无法创建");
const QString MsgPackageMismatch = QStringLiteral("DLC ZIP 大小或哈希不匹配");
const QString MsgCancelled = QStringLiteral("已取消 DLC 安装");
const QString MsgBadZip = QStringLiteral("DLC ZIP 内容无效");
const QString MsgUnsafeEntry = QStringLiteral("DLC ZIP 含有不安全条目或超大文件");
const QString MsgManifestTooLarge = QStringLiteral("DLC 清单过大");
const QString MsgNoManifest = QStringLiteral("DLC ZIP 根目录缺少 pack.json");
const QString MsgManifestHash = QStringLiteral("DLC 清单哈希不匹配");
const QString MsgManifestMismatch = QStringLiteral("DLC 清单与授权版本不一致");
const QString MsgStagingFailed = QStringLiteral("无法创建 DLC 临时目录");
const QString MsgBadFileList = QStringLiteral("DLC 文件清单无效");
const QString MsgFileMismatch = QStringLiteral("DLC 文件校验失败：%1");
const QString MsgExtraFile = QStringLiteral("DLC ZIP 含有清单外文件");
const QString MsgUndeclaredMission = QStringLiteral("DLC 关卡定义未声明");
const QString MsgCommitRefused = QStringLiteral("DLC 安装已取消或目标路径不安全");
const QString MsgInUse = QStringLiteral("DLC 正在被使用，请关闭游戏");
const QString MsgCommitFailed = QStringLiteral("无法提交 DLC 安装，已保留旧版本");

// Built once, on first use; QRegularExpression is safe to share for matching.
const QRegularExpression &packIdPattern()
{
    // The first character cannot be a dot, so no pack id can collide with the ".dlc-stage-" and
    // ".dlc-backup-" folders beside the packs. \A and \z, unlike ^ and $, leave no room for a
    // final line break.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9][A-Za-z0-9_-]{0,95}\\z"));
    return pattern;
}

const QRegularExpression &digestPattern()
{
    // Lower case only, because the digests are compared as text with the output of toHex, which is
    // lower case.
    static const QRegularExpression pattern(QStringLiteral("\\A[a-f0-9]{64}\\z"));
    return pattern;
}

const QRegularExpression &reservedNamePattern()
{
    // Windows reserves these device names with or without an extension: "con" and "CON.txt" match,
    // "console" does not.
    static const QRegularExpression pattern(QStringLiteral("\\A(con|prn|aux|nul|com[0-9]|lpt[0-9])(?:\\.|\\z)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

DlcInstallTestHooks::RenameHook &renameHook()
{
    static DlcInstallTestHooks::RenameHook hook;
    return hook;
}

bool renameFolder(const QString &from, const QString &to)
{
    // A hook that returns false makes the rename fail without touching the disk; with no hook, or
    // one that returns true, the real rename runs.
    if (const auto &hook = renameHook(); hook && !hook(from, to))
        return false;
    return QDir().rename(from, to);
}

bool cancelled(const std::shared_ptr<std::atomic_bool> &flag)
{
    // A null flag means that the caller offers no cancelling.
    return flag && flag->load();
}

// A whole JSON number as a 64-bit integer; fallback for anything else.
qint64 wholeNumber(const QJsonValue &value, qint64 fallback)
{
    return jsonIntegerOr(value, -kJsonExactIntegerMax, kJsonExactIntegerMax, fallback);
}

bool isOddEntry(const ArchiveEntry &entry)
{
    if (entry.isSymLink)
        return true;
    if (!entry.isDir && !entry.isFile)
        return true;
    // Pipes, devices and sockets read as files to the reader; they are not.
    const quint32 type = entry.unixMode & S_IFMT;
    // Type 0 means that the archive recorded no Unix file type, which is normal for ZIPs made on
    // other systems, so it passes.
    return type != 0 && type != S_IFREG && type != S_IFDIR;
}

// The manifest's shape, before its file list is checked entry by entry.
bool manifestMatchesGrant(const QJsonObject &manifest, const QJsonObject &grant, const QString &packId)
{
    const QJsonValue schema = manifest.value(QStringLiteral("schemaVersion"));
    if (!schema.isDouble() || schema.toDouble() != 1)
        return false;
    const QJsonValue manifestPack = manifest.value(QStringLiteral("packId"));
    if (!manifestPack.isString() || manifestPack.toString() != packId)
        return false;
    // Compares type as well as value: the number 2 and the string "2" do not agree.
    if (manifest.value(QStringLiteral("contentVersion")) != grant.value(QStringLiteral("version")))
        return false;
    // Both lists must hold at least one element, and objects only, since the later steps call
    // toObject on the elements without looking at their type.
    for (const char *key : {"files", "missions"}) {
        const QJsonValue list = manifest.value(QLatin1StringView(key));
        if (!list.isArray() || list.toArray().isEmpty())
            return false;
        for (const QJsonValue &element : list.toArray()) {
            if (!element.isObject())
                return false;
        }
    }
    return true;
}

// The pack's earlier copy, whole or damaged: its manifest (empty, cut short
// or unreadable counts, one naming another pack does not), or with the
// manifest gone, a file this pack declares at the same place. Another pack's
// manifest below the top is another install and never this pack's.
bool isInstalledPack(const QString &folder, const QString &packId, const QSet<QString> &declared)
{
    bool declaredFile = false;
    const QDir top(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString relative = top.relativeFilePath(it.filePath()).toLower();
        // The path is already lower case, so a top-level "PACK.JSON" is skipped here too; the
        // manifest at the top is judged after the loop.
        if (relative == ManifestName)
            continue;
        // A nested pack.json is acceptable when this pack declares it as one of its own files.
        if (it.fileName().compare(ManifestName, Qt::CaseInsensitive) == 0 && !declared.contains(relative))
            return false;
        // The loop goes on after a hit, because another pack's manifest further down must still
        // refuse the folder.
        if (declared.contains(relative) && it.fileInfo().isFile() && !it.fileInfo().isSymLink())
            declaredFile = true;
    }

    const QString manifestPath = top.filePath(ManifestName);
    const QFileInfo manifestInfo(manifestPath);
    if (!manifestInfo.isFile() || manifestInfo.isSymLink())
        return declaredFile;
    const FileSnapshot manifest = readFileSnapshot(manifestPath, MaxManifestSize);
    if (!manifest.ok())
        return true; // this pack's manifest, too large or not readable in one piece
    const QJsonValue installedPack = QJsonDocument::fromJson(manifest.data).object().value(QStringLiteral("packId"));
    // Text that is not valid JSON parses to an empty object, so packId is not a string and the
    // folder counts as a damaged copy of this pack.
    return !installedPack.isString() || installedPack.toString() == packId;
}

// The package itself: exact size, then its SHA-256, streamed from disk.
InstallResult checkPackage(const QString &packagePath, qint64 expectedSize, const QString &expectedHash,
                           const std::shared_ptr<std::atomic_bool> &cancelFlag)
{
    QFile package(packagePath);
    // The size is compared first because it costs nothing; a file of the wrong length is never
    // hashed.
    if (!package.open(QIODevice::ReadOnly) || package.size() != expectedSize)
        return InstallResult::failure(MsgPackageMismatch);
    package.close();
    const std::optional<QByteArray> digest = Sha256::hashFile(packagePath, cancelFlag.get());
    // Asked before the digest is looked at, so a cancel during hashing is reported as a cancel and
    // not as a damaged package.
    if (cancelled(cancelFlag))
        return InstallResult::failure(MsgCancelled);
    if (!digest || QString::fromLatin1(digest->toHex()) != expectedHash)
        return InstallResult::failure(MsgPackageMismatch);
    return InstallResult::ok();
}

} // namespace

void DlcInstallTestHooks::setRenameHook(RenameHook hook)
{
    // Setting an empty hook brings back plain renames.
    renameHook() = std::move(hook);
}

bool isSafeDlcRelativePath(const QString &path)
{
    // Refusing the colon keeps out drive letters such as "C:" and, on NTFS, alternate data
    // streams.
    if (path.isEmpty() || path.size() > MaxRelativePathUnits || path.contains(QLatin1Char('\\'))
        || path.contains(QLatin1Char(':')) || path.startsWith(QLatin1Char('/')))
        return false;
    QString trimmed = path;
    // ZIP folder entries end in a slash, so one is allowed: "a/" is checked as "a". In "a//" a
    // slash remains, the split yields an empty part and the path is refused.
    if (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QStringList parts = trimmed.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        // Windows drops a trailing dot or space from a name, so "a." and "a" would be the same
        // file there while looking different to the duplicate checks.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")
            || part.endsWith(QLatin1Char('.')) || part.endsWith(QLatin1Char(' '))
            || reservedNamePattern().match(part).hasMatch())
            return false;
        for (const QChar c : part) {
            if (c.unicode() < 0x20 || QStringView(u"<>\"|?*").contains(c))
                return false;
        }
    }
    return true;
}

// Walks from the folder up to the root and refuses a link or junction at any level, since either
// could lead the install elsewhere. Levels that do not exist yet pass, so the check also works
// before the folder is created.
bool isSafeDlcDirectory(const QString &path)
{
    const QString unified = QDir::fromNativeSeparators(path);
    // Network paths begin with two slashes once the separators are unified; they are refused like
    // relative ones.
    if (unified.startsWith(QLatin1String("//")) || QDir::isRelativePath(unified))
        return false;
    QString level = QDir::cleanPath(unified);
    while (!level.isEmpty()) {
        const QFileInfo info(level);
        if (info.isSymLink() || info.isJunction())
            return false;
        if (info.exists() && !info.isDir())
            return false;
        const QString parent = QDir::cleanPath(info.path());
        // The root is its own parent, which ends the walk.
        if (parent == level)
            return true;
        level = parent;
    }
    return true;
}

// Gives the empty text whenever the version cannot be read: an unsuitable id, a link on the way,
// an unreadable manifest or a contentVersion that is not a string.
QString installedDlcVersion(const QString &gameDirectory, const QString &packId)
{
    // The id must be one folder name; a slash would reach below or beside the pack's own folder.
    if (!isSafeDlcRelativePath(packId) || packId.contains(QLatin1Char('/')))
        return {};
    const QString packFolder =
        QDir(gameDirectory).filePath(QStringLiteral("PowerKestrafenData/DLC/") + packId);
    if (!isSafeDlcDirectory(packFolder))
        return {};
    const FileSnapshot manifest = readFileSnapshot(QDir(packFolder).filePath(ManifestName), MaxManifestSize);
    if (!manifest.ok())
        return {};
    return QJsonDocument::fromJson(manifest.data).object().value(QStringLiteral("contentVersion")).toString();
}

InstallResult installDlcPackage(const QString &packagePath, const QString &dlcFolder, const QJsonObject &grant,
                                const std::shared_ptr<std::atomic_bool> &cancelFlag)
{
    // 1. The grant names the pack and pins the package and its manifest.
    const QString packId = grant.value(QStringLiteral("packId")).toString();
    const QString packageHash = grant.value(QStringLiteral("packageHash")).toString();
    const QString manifestHash = grant.value(QStringLiteral("manifestHash")).toString();
    const qint64 packageSize = wholeNumber(grant.value(QStringLiteral("packageSize")), 0);
    // The pattern alone would let "nul" or "com1" through; the path check adds the reserved names.
    // A missing or fractional packageSize has become 0 and fails here.
    if (!grant.value(QStringLiteral("packId")).isString() || !packIdPattern().match(packId).hasMatch()
        || !isSafeDlcRelativePath(packId) || !digestPattern().match(packageHash).hasMatch()
        || !digestPattern().match(manifestHash).hasMatch() || packageSize < 1 || packageSize > MaxPackageSize)
        return InstallResult::failure(MsgBadGrant);

    // 2. The DLC folder.
    if (!isSafeDlcDirectory(dlcFolder) || !QDir().mkpath(dlcFolder))
        return InstallResult::failure(MsgBadFolder);

    // 3. The package as granted.
    if (InstallResult package = checkPackage(packagePath, packageSize, packageHash, cancelFlag); !package.success)
        return package;

    // 4.
    if (cancelled(cancelFlag))
        return InstallResult::failure(MsgCancelled);

    // 5. The entry table.
    ZipArchiveReader reader(packagePath);
    if (!reader.isOpen())
        return InstallResult::failure(MsgBadZip);
    const QList<ArchiveEntry> entries = reader.entries();
    // A usable pack has at least two entries: the manifest and one file that it declares.
    if (entries.size() < 2 || entries.size() > MaxEntryCount)
        return InstallResult::failure(MsgBadZip);

    // 6. Every entry, before anything is written.
    qint64 totalSize = 0;
    QSet<QString> entryPaths;
    // Points into `entries`, which therefore has to stay alive and unchanged until the manifest
    // has been read.
    const ArchiveEntry *manifestEntry = nullptr;
    for (const ArchiveEntry &entry : entries) {
        const QString lower = entry.path.toLower();
        // Paths are compared in lower case, as "A.txt" and "a.txt" would overwrite each other on a
        // disk that ignores case. The sum cannot overflow: both terms are already bounded when
        // they are added.
        if (!isSafeDlcRelativePath(entry.path) || isOddEntry(entry) || entryPaths.contains(lower)
            || entry.size < 0 || entry.size > MaxEntrySize || totalSize + entry.size > MaxTotalSize)
            return InstallResult::failure(MsgUnsafeEntry);
        totalSize += entry.size;
        entryPaths.insert(lower);
        // The exact spelling is required here: a package with only "Pack.json" ends in the missing
        // manifest message.
        if (entry.path == ManifestName) {
            if (!entry.isFile || entry.size > MaxManifestSize)
                return InstallResult::failure(MsgManifestTooLarge);
            manifestEntry = &entry;
        }
    }

    // 7.
    if (!manifestEntry)
        return InstallResult::failure(MsgNoManifest);

    // 8. The manifest as granted.
    const QByteArray manifestBytes = readZipEntryData(reader, *manifestEntry, MaxManifestSize);
    // A read that came back short or cut off at the limit shows in the size. The hash is checked
    // before parsing, so only the bytes named by the grant are read as JSON.
    if (manifestBytes.size() != manifestEntry->size
        || QString::fromLatin1(Sha256::hashHex(manifestBytes)) != manifestHash)
        return InstallResult::failure(MsgManifestHash);

    // 9. The manifest's shape and its agreement with the grant.
    const QJsonObject manifest = QJsonDocument::fromJson(manifestBytes).object();
    if (!manifestMatchesGrant(manifest, grant, packId))
        return InstallResult::failure(MsgManifestMismatch);
    // The archive is opened anew by path for extraction; the entry list stays in memory for step
    // 13.
    reader.close();

    // 10. Staging beside the target, so the commit is a rename on one volume.
    QTemporaryDir staging(QDir(dlcFolder).filePath(QStringLiteral(".dlc-stage-XXXXXX")));
    // From here on each early return also deletes the staging folder, through the destructor of
    // QTemporaryDir.
    if (!staging.isValid())
        return InstallResult::failure(MsgStagingFailed);

    // 11.
    if (InstallResult extracted = installArchive(packagePath, staging.path()); !extracted.success)
        return extracted;

    // 12. Every declared file, as extracted.
    QSet<QString> declared{ManifestName};
    const QJsonArray files = manifest.value(QStringLiteral("files")).toArray();
    for (const QJsonValue &element : files) {
        // Also the first place where a cancel made during extraction is noticed, because
        // installArchive is not given the flag.
        if (cancelled(cancelFlag))
            return InstallResult::failure(MsgCancelled);
        const QJsonObject file = element.toObject();
        const QString path = file.value(QStringLiteral("path")).toString();
        // The manifest may write its digests in upper case; they are lowered to match the pattern
        // and the computed text.
        const QString digest = file.value(QStringLiteral("sha256")).toString().toLower();
        const QString lower = path.toLower();
        // The set already holds pack.json, so a list that names the manifest itself is refused
        // like any other duplicate.
        if (!isSafeDlcRelativePath(path) || declared.contains(lower) || !digestPattern().match(digest).hasMatch())
            return InstallResult::failure(MsgBadFileList);
        declared.insert(lower);

        const QString extractedPath = QDir(staging.path()).filePath(path);
        const QFileInfo info(extractedPath);
        // The fallback is -1 because 0 is a valid size for an empty file; no file has size -1, so
        // a missing count is a mismatch.
        const qint64 bytes = wholeNumber(file.value(QStringLiteral("bytes")), -1);
        if (!info.isFile() || info.isSymLink() || info.size() != bytes)
            return InstallResult::failure(MsgFileMismatch.arg(path));
        const std::optional<QByteArray> actual = Sha256::hashFile(extractedPath, cancelFlag.get());
        if (cancelled(cancelFlag))
            return InstallResult::failure(MsgCancelled);
        if (!actual || QString::fromLatin1(actual->toHex()) != digest)
            return InstallResult::failure(MsgFileMismatch.arg(path));
    }

    // 13. Nothing that the manifest does not declare.
    for (const ArchiveEntry &entry : entries) {
        // Folder entries are not declared in the manifest and are passed over. Together with step
        // 12 this makes the declared files and the packed files the same set.
        if (entry.isFile && !declared.contains(entry.path.toLower()))
            return InstallResult::failure(MsgExtraFile);
    }

    // 14. Every mission's definition is one of the pack's files.
    const QJsonArray missions = manifest.value(QStringLiteral("missions")).toArray();
    for (const QJsonValue &mission : missions) {
        // A mission without a "file" text gives an empty path, which the set never holds, so it is
        // refused as well.
        if (!declared.contains(mission.toObject().value(QStringLiteral("file")).toString().toLower()))
            return InstallResult::failure(MsgUndeclaredMission);
    }

    // 15.
    const QString packFolder = QDir(dlcFolder).filePath(packId);
    // The random part keeps the name clear of a backup left by an earlier install, which would
    // block the rename.
    const QString backupFolder = QDir(dlcFolder).filePath(
        QStringLiteral(".dlc-backup-") + QUuid::createUuid().toString(QUuid::Id128));
    // The last look at the flag: a later cancel no longer stops the install. The folders are
    // checked again because hashing and extraction took time in which they could have changed.
    if (cancelled(cancelFlag) || !isSafeDlcDirectory(packFolder) || !isSafeDlcDirectory(dlcFolder))
        return InstallResult::failure(MsgCommitRefused);

    // Only this pack's earlier version, whole or damaged, gives way; a folder
    // the install cannot tie to the pack is left as it is.
    const InstallTarget present = classifyInstallTarget(packFolder, [&packId, &declared](const QString &folder) {
        return isInstalledPack(folder, packId, declared);
    });
    // Asked before the first rename, so a refusal leaves the folder exactly as it was found.
    if (!installMayReplace(present))
        return InstallResult::failure(foreignInstallTargetMessage(packFolder));

    // 16. The old version steps aside ...
    const bool hadOldVersion = present != InstallTarget::Absent;
    // A rename that fails has moved nothing, so there is nothing to undo; on Windows an open file
    // in the folder is a usual cause.
    if (hadOldVersion && !renameFolder(packFolder, backupFolder))
        return InstallResult::failure(MsgInUse);

    // 17. ... and the new one takes its place, or the old one comes back.
    if (!renameFolder(staging.path(), packFolder)) {
        // Without an old version no backup folder was made, and there is nothing to put back.
        if (hadOldVersion)
            renameFolder(backupFolder, packFolder);
        return InstallResult::failure(MsgCommitFailed);
    }
    // The staging folder has become the pack's folder, so the temporary object must give up its
    // claim to delete it.
    staging.setAutoRemove(false);
    // The old version goes last, when the new one is in place. What happens to the backup does not
    // alter the result, as the install has already succeeded.
    if (hadOldVersion && isSafeDlcDirectory(backupFolder))
        removeTreeIfPresent(backupFolder);
    return InstallResult::ok();
}
