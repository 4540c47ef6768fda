/*
 * Turns a downloaded mod archive into a folder under the Mods directory in three stages: it tests
 * the file and the archive's entry list, builds a complete folder under a hidden staging name,
 * then swaps that in by renames. The order matters, since the installed folder is left alone until
 * the staged one is finished. The JSON records written into staging are read by the next install
 * of the same mod to decide whether it may replace the folder.
 */
#include "install/modpackageinstaller.h"

#include "install/archiveinstaller.h"
#include "platform/pathsafety.h"
#include "platform/safefile.h"
#include "platform/sha256.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Manifests and sidecar files are small; anything larger is not one.
constexpr qint64 MaxSidecarBytes = 4 * 1024 * 1024;
constexpr qsizetype MaxFolderNameLength = 96;

const QString ManifestName = QStringLiteral("mod.manifest.json");
const QString PackageHashName = QStringLiteral(".package_hash");
const QString CatalogRecordName = QStringLiteral(".launcher_catalog.json");

// lstat() looks at the entry itself, so a dangling link counts as present. Errors other than
// ENOENT count as present too, which sends the caller through the ownership check instead of
// assuming a free name.
bool pathExists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
}

// Removes a folder of ours below the Mods folder. A link in its place is
// removed as a link: its target is never walked.
void removeInside(const QString &path, const QString &root)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        QFile::remove(path);
        return;
    }
    if (isPathInsideRoot(path, root))
        removeTreeIfPresent(path);
}

// belongsToMod() reads catalogId and modId back on the next install, so these two keys must stay
// the same in both places.
QJsonObject catalogRecord(const WorkshopInstallJob &job)
{
    return QJsonObject{
        {QStringLiteral("catalogId"), job.catalogId},
        {QStringLiteral("modId"), job.modId},
        {QStringLiteral("version"), job.version},
        {QStringLiteral("packageHash"), job.packageHash},
        {QStringLiteral("displayName"), job.displayName},
        {QStringLiteral("formatVersion"), job.formatVersion},
        {QStringLiteral("releaseId"), job.releaseId},
        {QStringLiteral("installedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    };
}

// Whether the existing folder at target was installed for the same mod.
bool belongsToMod(const QString &target, const WorkshopInstallJob &job)
{
    const QJsonObject manifest = loadJsonObject(target + QLatin1Char('/') + ManifestName);
    const QJsonObject record = loadJsonObject(target + QLatin1Char('/') + CatalogRecordName);
    const int existingCatalogId = record.value(QStringLiteral("catalogId")).toInt(0);
    // The manifest's id only counts when the catalogue record is missing or has no mod id.
    QString existingModId = trimmedJsonString(record, QStringLiteral("modId"));
    if (existingModId.isEmpty())
        existingModId = trimmedJsonString(manifest, QStringLiteral("modId"));

    // Catalogue ids settle the matter only when both are positive and equal. Two different ids do
    // not refuse by themselves: the mod id comparison below still decides.
    if (job.catalogId > 0 && existingCatalogId > 0 && job.catalogId == existingCatalogId)
        return true;
    const QString modId = job.modId.trimmed();
    return !modId.isEmpty() && modId.compare(existingModId, Qt::CaseInsensitive) == 0;
}

} // namespace

QString modFolderName(const QString &modId)
{
    QString name = modId.trimmed();
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || forbidden.contains(c))
            c = QLatin1Char('_');
    }
    // The loop handles mixed endings: "a:b. ." is "a_b. ." by now and ends as "a_b". The names "."
    // and ".." shrink to nothing, so neither can stand for the Mods folder or its parent; the
    // installer refuses an empty name.
    while (!name.isEmpty() && (name.endsWith(QLatin1Char('.')) || name.back().isSpace()))
        name.chop(1);

    // Windows reserves these device names with any extension.
    static const QStringList reserved = [] {
        QStringList names{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
        for (int i = 1; i <= 9; ++i) {
            names << QStringLiteral("COM%1").arg(i) << QStringLiteral("LPT%1").arg(i);
        }
        return names;
    }();
    // Without a dot indexOf() gives -1, and left(-1) returns the whole name. "con.txt" has the
    // stem "CON" and becomes "_con.txt", while "console" passes unchanged.
    const QString stem = name.left(name.indexOf(QLatin1Char('.'))).toUpper();
    if (reserved.contains(stem))
        name.prepend(QLatin1Char('_'));
    return name.left(MaxFolderNameLength);
}

QString expectedModPackageDigest(const QString &packageHash)
{
    QString digest = packageHash.trimmed().toLower();
    // Both prefixes are seven characters long, and lower-casing first lets "SHA256:" match too.
    if (digest.startsWith(QLatin1String("sha256:")) || digest.startsWith(QLatin1String("sha256=")))
        digest.remove(0, 7);
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(digest).hasMatch() ? digest : QString();
}

QJsonObject loadJsonObject(const QString &path)
{
    const FileSnapshot snapshot = readFileSnapshot(path, MaxSidecarBytes);
    if (!snapshot.ok())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(snapshot.data);
    return document.isObject() ? document.object() : QJsonObject();
}

QString trimmedJsonString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString().trimmed() : QString();
}

InstallResult installModPackage(const WorkshopInstallJob &job)
{
    const QFileInfo package(job.packagePath);
    if (job.packagePath.isEmpty() || !package.exists())
        return InstallResult::failure(QStringLiteral("下载的 Mod 包不存在"));
    if (job.packageSizeBytes > 0 && package.size() != job.packageSizeBytes)
        return InstallResult::failure(QStringLiteral("Mod 包字节数与服务器授权不一致"));

    const QString expectedDigest = expectedModPackageDigest(job.packageHash);
    if (!expectedDigest.isEmpty()) {
        const std::optional<QByteArray> digest = Sha256::hashFile(job.packagePath);
        if (!digest)
            return InstallResult::failure(QStringLiteral("无法读取 Mod 包进行 SHA-256 校验"));
        if (QString::fromLatin1(digest->toHex()) != expectedDigest)
            return InstallResult::failure(QStringLiteral("Mod 包 SHA-256 校验失败，下载内容可能已损坏"));
    }

    const QString targetName = modFolderName(job.modId);
    if (targetName.isEmpty())
        return InstallResult::failure(QStringLiteral("服务器返回的 Mod ID 无效"));

    const QString modsDirectory = cleanAbsolutePath(job.modsDirectory);
    if (modsDirectory.isEmpty() || !QDir().mkpath(modsDirectory) || !QFileInfo(modsDirectory).isDir())
        return InstallResult::failure(QStringLiteral("无法创建游戏 Mod 安装目录"));

    // Staging and backup sit beside the target, so the swap is a rename within one directory and
    // copies no file data. The uuid keeps leftovers of an interrupted run from colliding with this
    // one.
    const QString uuid = QUuid::createUuid().toString(QUuid::Id128);
    const QString stagingName = QStringLiteral(".install-") + uuid;
    const QString backupName = QStringLiteral(".backup-%1-%2").arg(targetName, uuid);
    QDir mods(modsDirectory);
    const QString staging = mods.filePath(stagingName);
    const QString target = mods.filePath(targetName);

    {
        ZipArchiveReader reader(job.packagePath);
        if (!reader.isOpen() || reader.entries().isEmpty())
            return InstallResult::failure(QStringLiteral("Mod 包无法读取或内容为空"));
        if (reader.entries().size() > MaxModPackageEntries)
            return InstallResult::failure(QStringLiteral("Mod 包文件数量超过安全限制"));
        qint64 total = 0;
        for (const ArchiveEntry &entry : reader.entries()) {
            // The total never passes its limit, so the subtraction cannot go negative, and
            // comparing with what is left avoids overflowing a sum. With 7 GiB counted, a 2 GiB
            // entry passes the first test but fails the second, as only 1 GiB remains.
            if (entry.size > MaxModPackageEntrySize || entry.size > MaxModPackageTotalSize - total)
                return InstallResult::failure(QStringLiteral("Mod 包解压大小超过安全限制"));
            total += entry.size;
        }
    }

    mods.mkdir(stagingName);
    // Every failure from here on returns through this lambda, which drops the staging folder
    // first.
    auto abandon = [&](const QString &message) {
        removeInside(staging, modsDirectory);
        return InstallResult::failure(message);
    };

    const InstallResult unpacked = installArchive(job.packagePath, staging);
    if (!unpacked.success)
        return abandon(unpacked.message);

    const QString manifestPath = staging + QLatin1Char('/') + ManifestName;
    if (!job.manifest.isEmpty()
        && !writeFileAtomically(manifestPath, QJsonDocument(job.manifest).toJson(QJsonDocument::Indented)))
        return abandon(QStringLiteral("无法写入 Mod 清单"));
    // Reading the file back covers both sources, the job's manifest and the archive's own. An
    // object without any keys is refused as well.
    if (loadJsonObject(manifestPath).isEmpty())
        return abandon(QStringLiteral("Mod 包缺少有效的 mod.manifest.json"));

    const QString packageHash = job.packageHash.trimmed();
    if (!packageHash.isEmpty()
        && !writeFileAtomically(staging + QLatin1Char('/') + PackageHashName, packageHash.toUtf8()))
        return abandon(QStringLiteral("无法写入 Mod 包校验信息"));

    if (!writeFileAtomically(staging + QLatin1Char('/') + CatalogRecordName,
                             QJsonDocument(catalogRecord(job)).toJson(QJsonDocument::Indented)))
        return abandon(QStringLiteral("无法写入启动器 Mod 元数据"));

    const bool targetExists = pathExists(target);
    // Different ids can share a folder name: "a:b" and "a?b" both become "a_b". A folder that
    // matches neither by catalogue id nor by mod id is refused, even one that holds no records at
    // all.
    if (targetExists && !belongsToMod(target, job))
        return abandon(QStringLiteral("Mod ID 清洗后与另一个已安装 Mod 的目录冲突，已拒绝覆盖"));

    bool backedUp = false;
    if (targetExists) {
        if (!mods.rename(targetName, backupName))
            return abandon(QStringLiteral("无法覆盖已安装的 Mod，请先关闭游戏"));
        backedUp = true;
    }

    if (!mods.rename(stagingName, targetName)) {
        // The old folder must get its name back here, or the mod would remain only under its
        // hidden backup name.
        if (backedUp)
            mods.rename(backupName, targetName);
        return abandon(QStringLiteral("无法完成 Mod 安装目录替换"));
    }
    // The old version goes only once the new one stands in its place; what happens to the backup
    // no longer affects the result.
    if (backedUp)
        removeInside(mods.filePath(backupName), modsDirectory);
    return InstallResult::ok();
}
