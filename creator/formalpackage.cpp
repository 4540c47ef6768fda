// Checks a finished version-1 mod package (.kstfmod) before it is offered for
// publication: outer limits, entry names, the root manifest and each device
// profile. Nothing is extracted and no bundle is opened.
#include "creator/creatorfiles.h"
#include "creator/jsonchecks.h"
#include "creator/modcreatorservice.h"
#include "creator/officialdevicecatalog.h"
#include "creator/packagearchive.h"
#include "creator/packagepaths.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace {

// Limits the archive file on disk; 128 × 1024 × 1024 is 134217728 bytes. MaxExpandedBytes
// separately bounds the sizes its entries declare.
constexpr qint64 MaxPackageBytes = 128 * 1024 * 1024;
constexpr int MaxEntries = 2048;
constexpr quint64 MaxExpandedBytes = 512ull * 1024 * 1024;
// Applies to each JSON entry on its own, not to the manifest and profiles together.
constexpr qint64 MaxJsonBytes = 1024 * 1024;
constexpr int MaxDevices = 256;
constexpr int MaxBundles = 256;

// Takes the result by value, so whatever was filled in before the failure goes back with the
// message. Callers must test valid, because a refused result can still carry a path, mod id or
// version.
CreatorPackageInspection refuse(CreatorPackageInspection result, const QString &message)
{
    result.valid = false;
    result.error = message;
    return result;
}

// The entry stored under exactly this name, read as a JSON object of 1 byte
// to 1 MiB; empty when there is none or it is not one.
bool readJsonEntry(const PackageArchiveReader &archive, const QString &name, QJsonObject &object)
{
    // The stored name is compared as it stands and with case, so "Mod.Manifest.json" does not
    // stand in for "mod.manifest.json". A directory of the right name is passed over.
    for (const PackageArchiveEntry &entry : archive.entries()) {
        if (entry.name != name || entry.isDirectory)
            continue;
        const QByteArray bytes = archive.read(entry.index, MaxJsonBytes);
        if (bytes.isEmpty() || bytes.size() > MaxJsonBytes)
            return false;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        // Valid JSON with an array at its root is refused too. The caller's object is assigned
        // only after this test, so a false return leaves it untouched.
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return false;
        object = document.object();
        return true;
    }
    return false;
}

// Holds a profile against the manifest row that names it: stable id, kind and category must be
// repeated exactly, with case, after trimming. The catalogue is asked last whether that category
// goes with that kind.
bool deviceProfileMatches(const QJsonObject &profile, const QString &stableId, const QString &deviceKind,
                          const QString &categoryId, const QVariantList &catalog)
{
    // The fallback of -1 can never equal 1, so a profile without a schemaVersion fails.
    if (jsonWholeNumber(profile.value(QLatin1String("schemaVersion")), -1) != 1)
        return false;
    if (profile.value(QLatin1String("catalogStableId")).toString().trimmed() != stableId
        || profile.value(QLatin1String("deviceKind")).toString().trimmed() != deviceKind)
        return false;
    const QJsonObject backpack = profile.value(QLatin1String("backpack")).toObject();
    if (backpack.value(QLatin1String("categoryId")).toString().trimmed() != categoryId)
        return false;
    const QJsonObject footprint = backpack.value(QLatin1String("footprint")).toObject();
    // A missing footprint reads as an empty object, and the fallback of 1 then makes it 1 × 1,
    // which passes. Sizes that are given must lie in 1 to 64, so 64 × 1 passes and 65 × 1 or 0 × 1
    // does not.
    const qint64 width = jsonWholeNumber(footprint.value(QLatin1String("width")), 1);
    const qint64 depth = jsonWholeNumber(footprint.value(QLatin1String("depth")), 1);
    if (width < 1 || width > 64 || depth < 1 || depth > 64)
        return false;
    return findCreatorCategory(catalog, categoryId, deviceKind);
}

} // namespace

// Runs the checks in stages and stops at the first one broken: file, entry table, manifest,
// devices, bundle count, digest. Later stages rely on earlier ones; readJsonEntry can take the
// first matching name because the entry scan has already refused duplicates. Only the last lines
// set valid to true.
CreatorPackageInspection ModCreatorService::inspectFormalPackage(const QString &packagePath)
{
    CreatorPackageInspection result;
    const QFileInfo info(packagePath);
    result.packagePath = info.absoluteFilePath();

    // A link to a regular file counts as one here; the digest reads through it.
    if (!info.isFile() || info.suffix().compare(QLatin1String("kstfmod"), Qt::CaseInsensitive) != 0 || info.size() < 1
        || info.size() > MaxPackageBytes)
        return refuse(result, QStringLiteral("请选择 1 B–128 MiB 的 .kstfmod v1 正式包"));

    PackageArchiveReader archive;
    if (!archive.open(result.packagePath) || archive.entries().isEmpty() || archive.entries().size() > MaxEntries)
        return refuse(result, QStringLiteral("Mod 包不是安全可读取的 ZIP/kstfmod"));

    QSet<QString> seenPaths;
    quint64 expanded = 0;
    int bundles = 0;
    bool plainBundle = false;
    for (const PackageArchiveEntry &entry : archive.entries()) {
        // The name is tested as stored, before normalizing could change it.
        if (!isSafeRelativePath(entry.name) || entry.isSymlink)
            return refuse(result, QStringLiteral("Mod 包包含不安全路径或符号链接"));
        const QString normal = normalizePackagePath(entry.name);
        // Folding makes "Data/A.json" and "data/a.json" the same key. On a case-insensitive file
        // system one would overwrite the other.
        const QString folded = normal.toCaseFolded();
        if (seenPaths.contains(folded))
            return refuse(result, QStringLiteral("Mod 包包含重复或大小写碰撞路径"));
        seenPaths.insert(folded);
        // The entry's own size is tested first so that a huge declared value cannot wrap the
        // unsigned sum round to a small one. With 300 MiB counted so far, another 300 MiB gives
        // 600 MiB and is refused.
        if (entry.declaredSize > MaxExpandedBytes || expanded + entry.declaredSize > MaxExpandedBytes)
            return refuse(result, QStringLiteral("Mod 包展开大小超过安全上限"));
        expanded += entry.declaredSize;
        if (!entry.isDirectory && isForbiddenContentPath(normal))
            return refuse(result, QStringLiteral("Mod 包包含 DLL、脚本或可执行文件"));
        // "x.bundle.kstf" counts here but does not end in ".bundle", so it leaves plainBundle
        // alone. Both findings come from names only and are judged after the devices.
        if (normal.endsWith(QLatin1String(".bundle.kstf"), Qt::CaseInsensitive))
            ++bundles;
        if (normal.endsWith(QLatin1String(".bundle"), Qt::CaseInsensitive))
            plainBundle = true;
    }

    QJsonObject manifest;
    if (!readJsonEntry(archive, QStringLiteral("mod.manifest.json"), manifest))
        return refuse(result, QStringLiteral("Mod 包缺少有效的根目录 mod.manifest.json"));

    // Stored before they are tested, so a refusal from here on still shows what the manifest said.
    result.modId = manifest.value(QLatin1String("modId")).toString().trimmed();
    result.displayName = manifest.value(QLatin1String("displayName")).toString().trimmed();
    result.version = manifest.value(QLatin1String("version")).toString().trimmed();
    // One character, or 3 to 128: a first, 1 to 126 in the middle and a last. "a" and "a-b" pass,
    // "ab" and "a-" do not.
    static const QRegularExpression modIdPattern(QStringLiteral("^[a-z0-9](?:[a-z0-9.-]{1,126}[a-z0-9])?$"));
    // Each part is 0 or starts with a non-zero digit: "1.0.10" passes, "1.02.0" and "1.0" do not.
    static const QRegularExpression versionPattern(
        QStringLiteral("^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)$"));
    // The patterns are whole-text tests: a final line feed is not a version.
    const auto whole = [](const QRegularExpression &pattern, const QString &text) {
        // By default $ also matches just before a final line feed. For "1.0.0\n" the capture has 5
        // characters and the text 6, so the length comparison turns it down.
        const QRegularExpressionMatch match = pattern.match(text);
        return match.hasMatch() && match.capturedLength(0) == text.size();
    };
    if (jsonWholeNumber(manifest.value(QLatin1String("schemaVersion")), -1) != 1 || !whole(modIdPattern, result.modId)
        || result.displayName.isEmpty() || !whole(versionPattern, result.version))
        return refuse(result, QStringLiteral("Manifest 必填字段或 v1 三段版本无效"));

    // A missing or non-array value becomes an empty array and is refused by the count test.
    const QJsonArray devices = manifest.value(QLatin1String("devices")).toArray();
    if (devices.isEmpty() || devices.size() > MaxDevices)
        return refuse(result, QStringLiteral("Manifest devices 数量必须在 1–256 范围内"));

    const QVariantList catalog = officialDeviceCatalog();
    QSet<QString> stableIds;
    for (const QJsonValue &value : devices) {
        // An element that is not an object becomes an empty one, and its empty stable id then
        // refuses the package.
        const QJsonObject device = value.toObject();
        const QString stableId = device.value(QLatin1String("catalogStableId")).toString().trimmed();
        const QString deviceKind = device.value(QLatin1String("deviceKind")).toString().trimmed();
        const QString categoryId = device.value(QLatin1String("categoryId")).toString().trimmed();
        const QString profilePath =
            normalizePackagePath(device.value(QLatin1String("deviceProfileFile")).toString().trimmed());
        // Only the duplicate test ignores case; the profile must repeat the id as the manifest
        // spells it.
        const QString foldedId = stableId.toCaseFolded();
        if (stableId.isEmpty() || stableIds.contains(foldedId) || profilePath.isEmpty() || !isSafeRelativePath(profilePath))
            return refuse(result, QStringLiteral("设备 stable ID 重复，或 deviceProfileFile 路径无效"));
        stableIds.insert(foldedId);
        QJsonObject profile;
        // Two devices cannot share one profile: their ids differ, and the profile's single
        // catalogStableId can match only one of them.
        if (!readJsonEntry(archive, profilePath, profile)
            || !deviceProfileMatches(profile, stableId, deviceKind, categoryId, catalog))
            return refuse(result, QStringLiteral("设备 profile Schema、stable ID、类型、分类或脚印范围无效"));
    }

    if (bundles < 1 || bundles > MaxBundles || plainBundle)
        return refuse(result, QStringLiteral("正式 v1 包必须包含 1–256 个加密 Bundle，且不能含明文 Bundle"));

    // Hashing reads the whole file, so it waits until every other check has passed.
    const QString digest = sha256HexOfFile(result.packagePath);
    // SHA-256 is 32 bytes, hence 64 hex digits; any other length is taken as a failed digest.
    if (digest.size() != 64)
        return refuse(result, QStringLiteral("无法计算 Mod 包 SHA-256"));
    result.sha256 = digest;
    result.valid = true;
    return result;
}
