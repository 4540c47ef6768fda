/*
 * Inspects a source package and reports either its identity and digest or the first broken rule.
 * One checker object runs its stages in a fixed order: the file itself, the ZIP entries, the
 * manifest, each device with its profile, model and icon, the listed digests, and finally the
 * digest of the whole file. Earlier stages fill the name index and the manifest that later ones
 * read, so the order cannot be changed freely.
 */
#include "collisionconfig.h"
#include "creatorfiles.h"
#include "creatorpatterns.h"
#include "deviceparameters.h"
#include "deviceports.h"
#include "devicetemplatecatalog.h"
#include "devicetemplateresolution.h"
#include "iconimage.h"
#include "jsonchecks.h"
#include "modcreatorservice.h"
#include "packagearchive.h"
#include "packagepaths.h"
#include "sceneoverrides.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace {

// 128 MiB for the package file; the expanded entries together may reach 512 MiB.
constexpr qint64 MaxPackageBytes = 134217728;
constexpr int MaxEntries = 2048;
constexpr quint64 MaxExpandedBytes = 536870912;
// Caps for single entries: 1 MiB for JSON, 64 MiB for a model and 16 MiB for an icon.
constexpr qint64 MaxJsonEntryBytes = 1048576;
constexpr qint64 MaxModelEntryBytes = 67108864;
constexpr qint64 MaxIconEntryBytes = 16777216;
constexpr int MaxDevices = 256;

// "1.1.29": the first game version that loads custom mount points.
bool isBelowMountPointVersion(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    const QStringList minimum{ QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("29") };
    // Compares part by part and decides at the first difference: "1.1.9" is below because "9" is
    // shorter than "29", while "1.2.0" is decided at its second part and is not. Missing parts
    // count as 0.
    for (int i = 0; i < 3; ++i) {
        const QString part = i < parts.size() ? parts.at(i) : QStringLiteral("0");
        // Without leading zeros a longer number is the larger one.
        if (part.size() != minimum.at(i).size())
            return part.size() < minimum.at(i).size();
        if (part != minimum.at(i))
            return part < minimum.at(i);
    }
    return false;
}

// A JSON string already in package path normal form and safe.
bool isNormalPackagePath(const QJsonValue &value)
{
    // toString gives an empty string for other JSON types, so the type is tested as well. Unlike a
    // bare normalising call, this refuses "models\a.glb" or "/models/a.glb" instead of repairing
    // it.
    const QString path = value.toString();
    return value.isString() && path == path.trimmed() && !path.contains(QLatin1Char('\\'))
        && normalizePackagePath(path) == path && isSafeRelativePath(path);
}

class PackageCheck
{
public:
    PackageCheck(const QString &path, const QString &prefix) : m_prefix(prefix)
    {
        // Absolute from the start, so that all stages and the reported result use the same path.
        r.packagePath = QFileInfo(path).absoluteFilePath();
    }

    CreatorPackageInspection run()
    {
        // The && chain stops at the first stage that fails. Fields filled by then, such as modId,
        // stay in the result, so callers must look at valid first.
        if (file() && archive() && manifest() && devices() && files() && digest())
            r.valid = true;
        return r;
    }

private:
    bool fail(const QString &message)
    {
        r.error = message;
        return false;
    }

    // Returns nothing for an absent or unreadable entry and up to cap + 1 bytes otherwise, so a
    // caller that must enforce the cap compares the size itself. The lookup respects letter case.
    QByteArray entry(const QString &name, qint64 cap) const
    {
        const auto found = m_byName.constFind(normalizePackagePath(name));
        return found == m_byName.constEnd() ? QByteArray() : m_zip.read(*found, cap);
    }

    bool file();
    bool archive();
    bool manifest();
    bool devices();
    bool device(const QJsonObject &entryObject, const DeviceTemplateCatalog &catalog, QSet<QString> &stableIds);
    bool files();
    bool digest();

    // Prefix the mod id must start with; an empty one places no demand on it.
    QString m_prefix;
    // The result under construction; valid is set only by run after the last stage.
    CreatorPackageInspection r;
    PackageArchiveReader m_zip;
    // Normalised entry name to archive index, filled by archive and read by the later stages.
    QHash<QString, quint64> m_byName;
    QJsonObject m_manifest;
};

bool PackageCheck::file()
{
    const QFileInfo info(r.packagePath);
    // For a name without a dot, section returns the whole name, so a file called just "zip" would
    // pass the suffix test; the separate test for a dot excludes it.
    const QString suffix = info.fileName().section(QLatin1Char('.'), -1).toLower();
    if (!info.exists() || !info.isFile() || info.isSymLink() || !info.fileName().contains(QLatin1Char('.'))
        || (suffix != QLatin1String(SourcePackageSuffix) && suffix != QLatin1String("zip")) || info.size() < 1
        || info.size() > MaxPackageBytes)
        return fail(QStringLiteral("请选择 1 B–128 MiB 的 .kstfmodsrc v2 源内容包"));
    return true;
}

bool PackageCheck::archive()
{
    if (!m_zip.open(r.packagePath) || m_zip.entries().isEmpty() || m_zip.entries().size() > MaxEntries)
        return fail(QStringLiteral("v2 源内容包不是安全可读的 ZIP"));
    QSet<QString> keys;
    quint64 expanded = 0;
    for (const PackageArchiveEntry &entry : m_zip.entries()) {
        // Checks the name as stored in the archive, before any normalising, so an absolute name is
        // refused rather than shortened. Explicit directory entries are refused too; folders exist
        // only through the paths of files.
        if (entry.isDirectory || entry.isSymlink || !isSafeRelativePath(entry.name) || isForbiddenContentPath(entry.name))
            return fail(QStringLiteral("v2 源内容包包含目录、符号链接、不安全路径或可执行内容"));
        const QString normal = normalizePackagePath(entry.name);
        // Folding makes "icons/A.png" and "icons/a.png" collide, since they would be one file on a
        // case-insensitive file system.
        const QString key = normal.toCaseFolded();
        if (keys.contains(key))
            return fail(QStringLiteral("v2 源内容包包含重复或大小写碰撞路径"));
        keys.insert(key);
        // The first test keeps the unsigned sum from wrapping: a declared size close to the 64-bit
        // maximum could otherwise make the total look small.
        if (entry.declaredSize > MaxExpandedBytes || expanded + entry.declaredSize > MaxExpandedBytes)
            return fail(QStringLiteral("v2 源内容包展开大小超过安全上限"));
        expanded += entry.declaredSize;
        m_byName.insert(normal, entry.index);
    }
    return true;
}

bool PackageCheck::manifest()
{
    const QByteArray bytes = entry(QStringLiteral("mod.manifest.json"), MaxJsonEntryBytes);
    // read returns one byte more than the cap for an oversized entry, which is what the second
    // test detects.
    if (bytes.isEmpty() || bytes.size() > MaxJsonEntryBytes)
        return fail(QStringLiteral("v2 源内容包缺少根目录 Manifest"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("v2 Manifest 不是有效 JSON 对象"));
    m_manifest = document.object();
    auto text = [this](const char *member) { return m_manifest.value(QLatin1String(member)).toString().trimmed(); };
    r.modId = text("modId");
    r.displayName = text("displayName");
    r.version = text("version");

    const QString creatorNamespace = text("creatorNamespace");
    const QString ownPrefix = QStringLiteral("com.%1.").arg(creatorNamespace);
    // The mod id must lie inside the namespace the manifest itself declares and have text after
    // it: for "acme", "com.acme.lamp" passes and a bare "com.acme." does not. The caller's prefix
    // is an additional demand.
    const bool valid = jsonWholeNumber(m_manifest.value(QLatin1String("schemaVersion")), -1) == 2
        && matchesPattern(modIdPattern, r.modId) && matchesPattern(semanticVersionPattern, r.version)
        && matchesPattern(semanticVersionPattern, text("minimumGameVersion"))
        && matchesPattern(creatorIdPattern, text("creatorId"))
        && matchesPattern(creatorNamespacePattern, creatorNamespace)
        && r.modId.startsWith(ownPrefix) && r.modId.size() > ownPrefix.size()
        && (m_prefix.isEmpty() || r.modId.startsWith(m_prefix));
    if (!valid)
        return fail(QStringLiteral("v2 Manifest 身份、命名空间、Mod ID 或版本无效"));
    return true;
}

bool PackageCheck::devices()
{
    // A missing or non-array member becomes an empty list and fails the count test.
    const QJsonArray list = m_manifest.value(QLatin1String("devices")).toArray();
    if (list.isEmpty() || list.size() > MaxDevices)
        return fail(QStringLiteral("v2 Manifest devices 数量必须在 1–256 范围内"));
    // Loaded once and shared by all devices of the package.
    const DeviceTemplateCatalog catalog = loadDeviceTemplateCatalog();
    if (!catalog.ok)
        return fail(catalog.message);
    // Filled by device as it goes, so that a stable id repeated later in the list is found.
    QSet<QString> stableIds;
    for (const QJsonValue &value : list) {
        if (!device(value.toObject(), catalog, stableIds))
            return false;
    }
    return true;
}

bool PackageCheck::device(const QJsonObject &entryObject, const DeviceTemplateCatalog &catalog,
                          QSet<QString> &stableIds)
{
    const QString stableId = entryObject.value(QLatin1String("catalogStableId")).toString().trimmed();
    const QString deviceKind = entryObject.value(QLatin1String("deviceKind")).toString().trimmed();
    const QString categoryId = entryObject.value(QLatin1String("categoryId")).toString().trimmed();
    const QJsonValue profileFile = entryObject.value(QLatin1String("deviceProfileFile"));
    const QJsonValue modelFile = entryObject.value(QLatin1String("model"));
    // Stable ids are compared case-folded. Category and device kind must form a pair known to the
    // catalog, and both paths must lie in their own folders in normal form; the ".glb" ending may
    // use any letter case.
    if (stableId.isEmpty() || stableIds.contains(stableId.toCaseFolded())
        || !findCreatorCategory(catalog.entries, categoryId, deviceKind) || !isNormalPackagePath(profileFile)
        || !profileFile.toString().startsWith(QLatin1String("devices/")) || !isNormalPackagePath(modelFile)
        || !modelFile.toString().startsWith(QLatin1String("models/"))
        || !modelFile.toString().endsWith(QLatin1String(".glb"), Qt::CaseInsensitive))
        return fail(QStringLiteral("v2 设备 stable ID、平台分类、Profile 或模型路径无效"));
    stableIds.insert(stableId.toCaseFolded());

    const QByteArray profileBytes = entry(profileFile.toString(), MaxJsonEntryBytes);
    const QByteArray modelBytes = entry(modelFile.toString(), MaxModelEntryBytes);
    const QJsonDocument profileDocument = QJsonDocument::fromJson(profileBytes);
    // Bytes that are missing or not a JSON object give an empty profile here, so the reads below
    // need no guard; profileValid refuses that case.
    const QJsonObject profile = profileDocument.isObject() ? profileDocument.object() : QJsonObject();
    const int templateVersion = int(jsonWholeNumber(profile.value(QLatin1String("templateVersion")), -1));
    // Resolved before the profile is known to be valid; checkDeviceTemplateBinding judges the
    // outcome below, and the parameter and port checks reuse it.
    const QJsonObject resolved =
        resolveDeviceTemplate(catalog, categoryId, deviceKind,
                              profile.value(QLatin1String("templateId")).toString().trimmed(), templateVersion);

    const QString minimumGameVersion = m_manifest.value(QLatin1String("minimumGameVersion")).toString().trimmed();
    // Tested ahead of the general profile check so that the message tells the user which version
    // to set.
    if (templateVersion >= 2 && isBelowMountPointVersion(minimumGameVersion))
        return fail(QStringLiteral("自定义挂点设备模板要求最低游戏版本 1.1.29，请更新项目最低版本后发布"));

    // Top-level members a profile may have; hasOnlyAllowedKeys refuses the profile if it has
    // others, so a new profile member must be added here too.
    static const QSet<QString> profileMembers{
        QStringLiteral("schemaVersion"), QStringLiteral("catalogStableId"), QStringLiteral("displayName"),
        QStringLiteral("deviceKind"), QStringLiteral("templateId"), QStringLiteral("templateVersion"),
        QStringLiteral("simulationComponentId"), QStringLiteral("model"), QStringLiteral("backpack"),
        QStringLiteral("collision"), QStringLiteral("ports"), QStringLiteral("sceneNodeOverrides"),
        QStringLiteral("simulation") };
    const QJsonObject backpack = profile.value(QLatin1String("backpack")).toObject();
    const QJsonObject footprint = backpack.value(QLatin1String("footprint")).toObject();
    const QJsonObject model = profile.value(QLatin1String("model")).toObject();
    const QString profileTemplateId = profile.value(QLatin1String("templateId")).toString();
    // All conditions share one message. The profile repeats the stable id, device kind, category
    // and model path of the manifest, and these copies must match: the first three are compared
    // untrimmed with the manifest's trimmed values, so surrounding blanks in the profile fail.
    const bool profileValid = !profileBytes.isEmpty() && profileBytes.size() <= MaxJsonEntryBytes
        && profileDocument.isObject() && jsonWholeNumber(profile.value(QLatin1String("schemaVersion")), -1) == 2
        && profile.value(QLatin1String("catalogStableId")) == QJsonValue(stableId)
        && profile.value(QLatin1String("deviceKind")) == QJsonValue(deviceKind)
        && profile.value(QLatin1String("backpack")).isObject()
        && backpack.value(QLatin1String("categoryId")) == QJsonValue(categoryId)
        && readJsonIntegerInRange(footprint.value(QLatin1String("width")), 1, 64)
        && readJsonIntegerInRange(footprint.value(QLatin1String("depth")), 1, 64)
        && profile.value(QLatin1String("model")).isObject()
        && model.value(QLatin1String("file")) == modelFile
        && readJsonNumberInRange(model.value(QLatin1String("scale")), 0.01, 100)
        && !profile.contains(QLatin1String("simulationComponentType")) && !profileTemplateId.trimmed().isEmpty()
        && checkDeviceTemplateBinding(profile, resolved)
        && resolved.value(QLatin1String("simulationComponentId")).toString()
               == profile.value(QLatin1String("simulationComponentId")).toString().trimmed()
        && profile.value(QLatin1String("templateVersion")).isDouble()
        && profile.value(QLatin1String("simulation")).isArray() && hasOnlyAllowedKeys(profile, profileMembers)
        && validateCollisionConfig(profile.value(QLatin1String("collision")))
        && profile.value(QLatin1String("ports")).isArray()
        && (!profile.contains(QLatin1String("sceneNodeOverrides"))
            || profile.value(QLatin1String("sceneNodeOverrides")).isArray());
    if (!profileValid)
        return fail(QStringLiteral("v2 设备 Profile Schema、分类、模型文件、模型缩放、脚印、碰撞或安全字段无效"));

    const GlbInspection inspection = ModCreatorService::inspectGlb(modelBytes, false);
    if (!inspection.ok)
        return fail(inspection.error);
    QString error;
    const QJsonArray ports = profile.value(QLatin1String("ports")).toArray();
    if (!validateCollisionAgainstModel(profile.value(QLatin1String("collision")), inspection.nodeDefinitions, ports,
                                       &error))
        return fail(error);
    QJsonArray parameters;
    QStringList nodePaths;
    for (const QVariant &path : inspection.nodePaths)
        nodePaths.append(path.toString());
    // The order matters: the parameter check fills parameters, which the port check then takes as
    // input. The || skips the port check when the first one fails.
    if (!validateDeviceParameters(resolved, profile.value(QLatin1String("simulation")).toArray(), &parameters, error)
        || !validateDevicePorts(resolved, ports, nodePaths, parameters, nullptr, error))
        return fail(error);
    QJsonArray overrides;
    // Passing true demands rotations already of unit length, as the package build writes them. The
    // normalised list is not used further; only the verdict counts here.
    if (!validateSceneNodeOverrides(profile.value(QLatin1String("sceneNodeOverrides")).toArray(), inspection.nodePaths,
                                    overrides, error, true))
        return fail(error);

    // The icon is optional, so an absent or empty value skips the block. Its path is normalised
    // here, whereas profile and model paths must already be in normal form.
    const QString icon = normalizePackagePath(entryObject.value(QLatin1String("icon")).toString());
    if (!icon.isEmpty()) {
        if (!isSafeRelativePath(icon) || !icon.startsWith(QLatin1String("icons/")))
            return fail(QStringLiteral("v2 图标路径无效"));
        // Decoding the entry is the check; the image itself is not kept.
        if (!decodeIconImage(entry(icon, MaxIconEntryBytes), error))
            return fail(error);
    }
    return true;
}

bool PackageCheck::files()
{
    const QJsonArray list = m_manifest.value(QLatin1String("files")).toArray();
    for (const QJsonValue &value : list) {
        const QJsonObject record = value.toObject();
        const QString path = normalizePackagePath(record.value(QLatin1String("path")).toString());
        const auto found = m_byName.constFind(path);
        // The digest stays empty for an unsafe or unknown path, and also for an unreadable or
        // zero-length entry, so the one test below covers all these cases. The comparison is exact
        // text, so the letter case of the hex digits counts.
        const QString digest = isSafeRelativePath(path) && found != m_byName.constEnd() ? m_zip.sha256(*found) : QString();
        if (digest.isEmpty() || digest != record.value(QLatin1String("sha256")).toString())
            return fail(QStringLiteral("v2 Manifest files[] 路径或 SHA-256 不一致"));
    }
    return true;
}

bool PackageCheck::digest()
{
    // Covers the package file as a whole, unlike the entry digests in files.
    r.sha256 = sha256HexOfFile(r.packagePath);
    r.bytes = QFileInfo(r.packagePath).size();
    // A SHA-256 in hex has 64 digits; any other length means that no digest was obtained.
    if (r.sha256.size() != 64)
        return fail(QStringLiteral("无法计算 v2 源内容包 SHA-256"));
    return true;
}

} // namespace

CreatorPackageInspection ModCreatorService::inspectSourcePackage(const QString &packagePath, const QString &modIdPrefix)
{
    // A new checker for each call, so no names or manifest carry over from an earlier package.
    return PackageCheck(packagePath, modIdPrefix).run();
}
