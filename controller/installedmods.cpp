/*
 * Reads the game's Mods folder back into a list of InstalledMod values for display. The scan takes
 * one sub-folder at a time, fills a record from its manifest, then closes gaps from the hash file
 * and the launcher's own catalogue record, and sorts the result at the end. Icon paths come from
 * manifest text, so every candidate passes through one path check that keeps it inside the mod
 * folder. Nothing is cached between calls, and a missing or unusable value becomes an empty or
 * default field.
 */
#include "controller/installedmods.h"

#include "json/jsoninteger.h"
#include "install/modpackageinstaller.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 MaxPackageHashBytes = 4 * 1024 * 1024;

// A failed read gives an empty string, which sends the scan on to the hash in the catalogue
// record.
QString readPackageHash(const QString &folder)
{
    const FileSnapshot snapshot = readFileSnapshot(folder + QStringLiteral("/.package_hash"), MaxPackageHashBytes);
    return snapshot.ok() ? QString::fromUtf8(snapshot.data).trimmed() : QString();
}

// The bounds are those of int, so the final cast cannot cut off digits. A rejected value gives 0,
// the same as no record.
int wholeCatalogId(const QJsonValue &value)
{
    qint64 id = 0;
    if (!jsonToBoundedInteger(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), id))
        return 0;
    return int(id);
}

} // namespace

QString resolveModFilePath(const QString &folder, const QString &value)
{
    const QString trimmed = value.trimmed();
    // Only this blank test uses the trimmed text; the path below is built from value as given.
    if (trimmed.isEmpty())
        return {};
    const QString joined = QDir::isAbsolutePath(value) ? value : QDir(folder).filePath(value);
    // Canonical paths have links and ".." resolved, and are empty when the target does not exist.
    // The slash added for the prefix test matters: for folder "/m/a", "/m/a/x.png" passes but
    // "/m/ab/x.png" does not.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QFileInfo file(joined);
    const QString canonicalFile = file.canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonicalFile.isEmpty())
        return {};
    // File names are case-sensitive here: "Mod" and "mod" are two folders.
    if (!canonicalFile.startsWith(canonicalFolder + QLatin1Char('/'), Qt::CaseSensitive))
        return {};
    // A sub-folder passes the prefix test too, so it is refused here.
    if (!QFileInfo(canonicalFile).isFile())
        return {};
    return canonicalFile;
}

QString installedModIconPath(const QString &folder, const QJsonObject &manifest)
{
    const QJsonValue icon = manifest.value(QStringLiteral("icon"));
    if (icon.isString()) {
        const QString path = resolveModFilePath(folder, icon.toString());
        if (!path.isEmpty())
            return path;
    }
    // A missing "devices" reads as an empty array and an entry that is not an object has no icon,
    // so neither needs a check.
    for (const QJsonValue &device : manifest.value(QStringLiteral("devices")).toArray()) {
        const QJsonValue deviceIcon = device.toObject().value(QStringLiteral("icon"));
        if (!deviceIcon.isString() || deviceIcon.toString().trimmed().isEmpty())
            continue;
        const QString path = resolveModFilePath(folder, deviceIcon.toString());
        if (!path.isEmpty())
            return path;
    }
    const QDir icons(QDir(folder).filePath(QStringLiteral("icons")));
    const QFileInfoList pictures =
        icons.entryInfoList({QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                             QStringLiteral("*.webp")},
                            QDir::Files, QDir::Name | QDir::IgnoreCase);
    // A picture that is a link must still end inside the mod folder.
    for (const QFileInfo &picture : pictures) {
        // The resolved path serves only as the test; the picture is returned under its own name in
        // the icons folder.
        const QString path = resolveModFilePath(folder, picture.absoluteFilePath());
        if (!path.isEmpty())
            return picture.absoluteFilePath();
    }
    return {};
}

bool compareInstalledMods(const InstalledMod &a, const InstalledMod &b)
{
    const bool aTimed = a.installedAt.isValid();
    const bool bTimed = b.installedAt.isValid();
    if (aTimed != bTimed)
        return aTimed;
    // Equal times, or two unknown ones, fall through to the name.
    if (aTimed && a.installedAt != b.installedAt)
        return a.installedAt > b.installedAt;
    return a.displayName.compare(b.displayName, Qt::CaseInsensitive) < 0;
}

QList<InstalledMod> scanInstalledMods(const QString &directory)
{
    QList<InstalledMod> mods;
    const QDir root(directory);
    if (directory.isEmpty() || !root.exists())
        return mods;

    // Without QDir::Hidden, hidden folders are not listed. The prefix test below still matters
    // where a leading dot does not hide a folder.
    const QFileInfoList entries = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1String(".install-"), Qt::CaseInsensitive)
            || name.startsWith(QLatin1String(".backup-"), Qt::CaseInsensitive))
            continue;
        const QString folder = entry.absoluteFilePath();
        const QJsonObject manifest = loadJsonObject(folder + QStringLiteral("/mod.manifest.json"));
        if (manifest.isEmpty())
            continue;

        InstalledMod mod;
        mod.localFolder = folder;
        mod.modId = trimmedJsonString(manifest, QStringLiteral("modId"));
        if (mod.modId.isEmpty())
            mod.modId = name;
        mod.displayName = trimmedJsonString(manifest, QStringLiteral("displayName"));
        if (mod.displayName.isEmpty())
            mod.displayName = QStringLiteral("Mod 扩展包");
        mod.author = trimmedJsonString(manifest, QStringLiteral("author"));
        mod.description = trimmedJsonString(manifest, QStringLiteral("description"));
        mod.version = trimmedJsonString(manifest, QStringLiteral("version"));
        mod.iconPath = installedModIconPath(folder, manifest);
        mod.packageHash = readPackageHash(folder);

        const QJsonObject record = loadJsonObject(folder + QStringLiteral("/.launcher_catalog.json"));
        mod.catalogId = wholeCatalogId(record.value(QStringLiteral("catalogId")));
        if (mod.version.isEmpty())
            mod.version = trimmedJsonString(record, QStringLiteral("version"));
        if (mod.packageHash.isEmpty())
            mod.packageHash = trimmedJsonString(record, QStringLiteral("packageHash"));
        // A missing or malformed time gives an invalid QDateTime, which sorts the mod after all
        // dated ones.
        mod.installedAt = QDateTime::fromString(record.value(QStringLiteral("installedAt")).toString(),
                                                Qt::ISODateWithMs);
        mods.append(mod);
    }
    std::sort(mods.begin(), mods.end(), compareInstalledMods);
    return mods;
}
