/*
 * Builds a version-2 source package from a creator workspace. The workspace paths are held first,
 * then the project, manifest, model and profile are read and checked, and the resources are
 * collected in memory with their digests. The archive is written to a temporary file in the
 * releases folder, inspected like any other package, and copied over the target only after that
 * passes. Until that copy, a failure returns a message and leaves the earlier package in place.
 */
#include "collisionconfig.h"
#include "creatorfiles.h"
#include "creatorpatterns.h"
#include "creatorprojectfiles.h"
#include "heldpathset.h"
#include "jsonchecks.h"
#include "modcreatorservice.h"
#include "packagearchive.h"
#include "packagepaths.h"
#include "sceneoverrides.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>

namespace {

// 128 MiB for one resource read in the packing loop and 512 MiB for all resources together; the
// manifest is not counted.
constexpr qint64 MaxResourceBytes = 134217728;
constexpr qint64 MaxTotalResourceBytes = 536870912;

// valid keeps its default of false, so setting the message is enough to report a failure.
CreatorPackageInspection buildFailure(const QString &message)
{
    CreatorPackageInspection result;
    result.error = message;
    return result;
}

QString pathIn(const QString &workspace, const QString &relative)
{
    return QDir(workspace).filePath(relative);
}

} // namespace

CreatorPackageInspection ModCreatorService::buildSourcePackage(const QString &workspaceFolder)
{
    using namespace CreatorProjectLayout;
    // Made absolute once, so that every path derived below refers to the same folder.
    const QString workspace = QDir::cleanPath(QDir::current().absoluteFilePath(QDir::fromNativeSeparators(workspaceFolder)));
    // Has to outlive all reads below: stillHeld asks it at the end whether the held paths are
    // still the same.
    HeldPathSet held;

    // The holds come before the first read, so a swap during any of the reads falls between them
    // and the final stillHeld check.
    const bool pinned = held.holdDirectoryChain(workspace)
        && held.holdDirectoryChain(pathIn(workspace, QString::fromLatin1(DevicesFolder)))
        && held.holdDirectoryChain(pathIn(workspace, QString::fromLatin1(ModelsFolder)))
        && held.holdDirectoryChain(pathIn(workspace, QString::fromLatin1(IconsFolder)))
        && held.holdDirectoryChain(pathIn(workspace, QString::fromLatin1(ReleasesFolder)))
        && held.holdFile(pathIn(workspace, QString::fromLatin1(ProjectFile)))
        && held.holdFile(pathIn(workspace, QString::fromLatin1(ManifestFile)));
    if (!pinned)
        return buildFailure(QStringLiteral("Creator v2 工作区路径不安全，不能包含链接、重解析点或项目外文件"));

    QJsonObject project;
    if (!readCreatorProject(workspace, &project))
        return buildFailure(QStringLiteral("Creator v2 工作区无效"));

    QJsonObject manifest = readJsonObjectFile(pathIn(workspace, QString::fromLatin1(ManifestFile)), MaxJsonFileBytes);
    // Reads from manifest by reference and yields an empty string for a missing or non-string
    // member, which the checks then judge.
    auto text = [&manifest](const char *member) { return manifest.value(QLatin1String(member)).toString().trimmed(); };
    const QString modId = text("modId");
    const QString version = text("version");
    if (jsonWholeNumber(manifest.value(QLatin1String("schemaVersion")), -1) != 2 || !matchesPattern(modIdPattern, modId)
        || !matchesPattern(semanticVersionPattern, version)
        || !matchesPattern(semanticVersionPattern, text("minimumGameVersion")))
        return buildFailure(QStringLiteral("v2 Manifest 无效"));

    const QJsonValue devicesValue = manifest.value(QLatin1String("devices"));
    if (!devicesValue.isArray() || devicesValue.toArray().size() != 1)
        return buildFailure(QStringLiteral("当前 Creator UI 每个项目必须包含一个设备"));
    const QJsonObject device = devicesValue.toArray().at(0).toObject();
    const QString modelFile = QString::fromLatin1(ModelFile);
    const QString profileFile = QString::fromLatin1(DeviceProfileFile);
    if (device.value(QLatin1String("model")).toString() != modelFile)
        return buildFailure(QStringLiteral("Creator v2 模型文件必须为 models/device.glb"));

    // The profile path is fixed by the project layout rather than taken from the manifest; the
    // icon is optional and joins the list only when it is named.
    QStringList resources{ profileFile, modelFile };
    const QString icon = device.value(QLatin1String("icon")).toString();
    if (!icon.isEmpty())
        resources.append(icon);
    // The icon path is free text from the manifest, so it needs the relative-path check before its
    // folder and file are held.
    for (const QString &resource : std::as_const(resources)) {
        const QString file = pathIn(workspace, resource);
        if (!isSafeRelativePath(resource) || !held.holdDirectoryChain(QFileInfo(file).absolutePath())
            || !held.holdFile(file))
            return buildFailure(QStringLiteral("工作区缺少安全的必需资源：%1").arg(resource));
    }

    const QFileInfo models(pathIn(workspace, QString::fromLatin1(ModelsFolder)));
    if (!models.isDir() || models.isSymLink())
        return buildFailure(QStringLiteral("Creator 工作区 models 目录无效或包含符号链接"));

    // The model is read once. Inspection, the comparison with the recorded digest and packing all
    // start from these bytes, so a later change of the file cannot give them different content.
    QByteArray snapshot;
    QString snapshotError;
    if (!readStableSnapshot(pathIn(workspace, modelFile), MaxModelBytes, &snapshot, &snapshotError))
        return buildFailure(QStringLiteral("无法稳定读取打包前 GLB 快照：%1").arg(snapshotError));

    const GlbInspection inspection = ModCreatorService::inspectGlb(snapshot, false);
    if (!inspection.ok)
        return buildFailure(inspection.error);

    QJsonObject profile = readJsonObjectFile(pathIn(workspace, profileFile), MaxJsonFileBytes);
    QString error;
    if (!validateCollisionAgainstModel(profile.value(QLatin1String("collision")), inspection.nodeDefinitions,
                                       profile.value(QLatin1String("ports")).toArray(), &error))
        return buildFailure(error);

    const QJsonValue overridesValue = profile.value(QLatin1String("sceneNodeOverrides"));
    // A profile without the member is accepted: toArray then yields an empty list, and an empty
    // array is written into the packed profile.
    if (profile.contains(QLatin1String("sceneNodeOverrides")) && !overridesValue.isArray())
        return buildFailure(QStringLiteral("v2 sceneNodeOverrides 必须是数组"));
    QJsonArray overrides;
    // Passing false lets rotations of other lengths through and normalises them. The result must
    // go into the profile before it is serialised, because the inspection of the finished package
    // demands unit rotations.
    if (!validateSceneNodeOverrides(overridesValue.toArray(), inspection.nodePaths, overrides, error, false))
        return buildFailure(error);
    profile.insert(QStringLiteral("sceneNodeOverrides"), overrides);
    const QByteArray packedProfile = QJsonDocument(profile).toJson(QJsonDocument::Indented);

    bool recorded = false;
    QString recordedDigest;
    qint64 recordedBytes = 0;
    if (!readModelIntegrity(project, &recorded, &recordedDigest, &recordedBytes, &error))
        return buildFailure(error);
    if (!recorded)
        return buildFailure(QStringLiteral("工作区 GLB 缺少导入 SHA-256 记录，请重新导入模型后再打包"));
    // Compares the bytes as read from the workspace, not the normalised model, since the
    // normalised form may differ from them.
    if (snapshot.size() != recordedBytes || sha256Hex(snapshot) != recordedDigest)
        return buildFailure(QStringLiteral("工作区 GLB 已在导入后发生变化，SHA-256 不一致；请重新导入并预览模型"));
    // The inspection supplies a normalised model only in some cases; otherwise the snapshot is
    // packed unchanged.
    const QByteArray packedModel = inspection.normalizedGlb.isEmpty() ? snapshot : inspection.normalizedGlb;

    // Sorting fixes the order of files[] and of the archive entries, whatever order the list was
    // built in.
    std::sort(resources.begin(), resources.end());
    QSet<QString> folded;
    qint64 total = 0;
    QList<QPair<QString, QByteArray>> entries;
    QJsonArray files;
    for (const QString &resource : std::as_const(resources)) {
        // Paths that differ only in letter case count as the same, so an icon cannot collide with
        // the model or the profile; the inspection applies the same rule to entry names.
        if (folded.contains(resource.toCaseFolded()))
            return buildFailure(QStringLiteral("工作区打包资源路径重复或存在大小写碰撞"));
        folded.insert(resource.toCaseFolded());
        // Model and profile come from the checked copies in memory; reading them again could pack
        // bytes that were not validated.
        QByteArray bytes;
        if (resource == modelFile) {
            bytes = packedModel;
        } else if (resource == profileFile) {
            bytes = packedProfile;
        } else if (!readStableSnapshot(pathIn(workspace, resource), MaxResourceBytes, &bytes, &snapshotError)) {
            return buildFailure(QStringLiteral("无法稳定读取打包资源 %1：%2").arg(resource, snapshotError));
        }
        if (total + bytes.size() > MaxTotalResourceBytes)
            return buildFailure(QStringLiteral("工作区打包资源总大小超过安全上限"));
        total += bytes.size();
        // Size and digest describe the bytes that are packed, which for the model and profile can
        // differ from the files in the workspace.
        files.append(QJsonObject{ { QStringLiteral("path"), resource },
                                  { QStringLiteral("bytes"), qint64(bytes.size()) },
                                  { QStringLiteral("sha256"), sha256Hex(bytes) },
                                  { QStringLiteral("mediaType"), packageMediaType(resource) } });
        entries.append({ resource, bytes });
    }
    // Must follow the loop, which fills the list. The manifest cannot list its own digest, so it
    // is not in files[]; it goes in as the first archive entry.
    manifest.insert(QStringLiteral("files"), files);
    entries.prepend({ QString::fromLatin1(ManifestFile), QJsonDocument(manifest).toJson(QJsonDocument::Indented) });

    const QString releases = pathIn(workspace, QString::fromLatin1(ReleasesFolder));
    // For example, "com.acme.lamp" and "1.2.0" give "com.acme.lamp-1.2.0.kstfmodsrc".
    const QString target = QDir(releases).filePath(QStringLiteral("%1-%2.%3").arg(modId, version,
                                                                                    QLatin1String(SourcePackageSuffix)));
    const QFileInfo targetInfo(target);
    // exists follows links and is false for a dangling one, hence the separate isSymLink test. An
    // existing target must be a plain file whose canonical path is the target itself.
    if ((targetInfo.exists() || targetInfo.isSymLink())
        && (!targetInfo.isFile() || targetInfo.isSymLink() || !isSamePath(targetInfo.canonicalFilePath(), target)))
        return buildFailure(QStringLiteral("v2 源内容包目标路径不安全"));

    // The name keeps the package suffix because the inspection refuses files with other
    // extensions. The file is removed when this object goes out of scope, on success as well as on
    // failure.
    QTemporaryFile temporary(QDir(releases).filePath(QStringLiteral(".creator-build-XXXXXX.kstfmodsrc")));
    temporary.setAutoRemove(true);
    if (!temporary.open())
        return buildFailure(QStringLiteral("v2 源内容包无法创建，上一份源包已保留"));
    const QString temporaryName = temporary.fileName();
    // Closed so that libzip can write the file by name; the object still owns the name and its
    // removal.
    temporary.close();

    if (!writeStoredZip(temporaryName, entries))
        return buildFailure(QStringLiteral("v2 源内容包写入失败，上一份源包已保留"));

    // Inspects the written file rather than the data in memory, and requires the mod id to start
    // with the project's own namespace, such as "com.acme.".
    CreatorPackageInspection checked = ModCreatorService::inspectSourcePackage(
        temporaryName, QStringLiteral("com.%1.").arg(project.value(QLatin1String("creatorNamespace")).toString()));
    if (!checked.valid)
        return checked;

    // Linux cannot lock the workspace against writers the way the held
    // handles do on Windows; a folder or file swapped while it was read is
    // caught here instead, before anything replaces the previous package.
    if (!held.stillHeld())
        return buildFailure(QStringLiteral("Creator v2 工作区路径不安全，不能包含链接、重解析点或项目外文件"));

    if (!copyFileAtomically(temporaryName, target))
        return buildFailure(QStringLiteral("v2 源内容包原子提交失败，上一份源包已保留"));
    // The result still names the temporary file, so the path is replaced; digest and size stay, as
    // the target is a copy of the inspected file.
    checked.packagePath = QFileInfo(target).absoluteFilePath();
    return checked;
}
