#include "creatorfiles.h"
#include "creatorprojectfiles.h"
#include "iconimage.h"
#include "modcreatorservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace {

constexpr qint64 MaxIconFileBytes = 8 * 1024 * 1024;

CreatorAssetImportResult iconFailure(const QString &message)
{
    CreatorAssetImportResult result;
    result.message = message;
    return result;
}

} // namespace

CreatorAssetImportResult ModCreatorService::importIcon(const QString &projectFolder, const QString &iconPath)
{
    if (!readCreatorProject(projectFolder))
        return iconFailure(QStringLiteral("Creator v2 工作区无效"));
    const QDir project(QDir::cleanPath(QDir::fromNativeSeparators(projectFolder)));

    // A pipe or device chosen as the icon would block or never end.
    QFile file(iconPath);
    if (!QFileInfo(iconPath).isFile() || !file.open(QIODevice::ReadOnly) || file.size() < 1 || file.size() > MaxIconFileBytes)
        return iconFailure(QStringLiteral("图标不存在或超过 8 MiB"));
    // One byte past the cap tells a file that grew after its size was taken.
    const QByteArray bytes = file.read(MaxIconFileBytes + 1);
    if (bytes.isEmpty() || bytes.size() > MaxIconFileBytes)
        return iconFailure(QStringLiteral("图标不存在或超过 8 MiB"));

    QString imageError;
    if (!decodeIconImage(bytes, imageError))
        return iconFailure(imageError);

    // The extension follows the content, never the file name.
    const QString extension =
        detectedImageFormat(bytes) == QLatin1String("png") ? QStringLiteral("png") : QStringLiteral("jpg");
    const QString relativeIcon = QStringLiteral("icons/device.%1").arg(extension);

    // Read before anything is written: a workspace whose manifest or profile
    // does not hold what creation wrote must not be half updated.
    QJsonObject manifest = readJsonObjectFile(project.filePath(QString::fromLatin1(CreatorProjectLayout::ManifestFile)),
                                              CreatorProjectLayout::MaxJsonFileBytes);
    QJsonObject profile = readJsonObjectFile(project.filePath(QString::fromLatin1(CreatorProjectLayout::DeviceProfileFile)),
                                             CreatorProjectLayout::MaxJsonFileBytes);
    QJsonArray devices = manifest.value(QLatin1String("devices")).toArray();
    if (manifest.isEmpty() || profile.isEmpty() || devices.isEmpty() || !devices.at(0).isObject()
        || !profile.value(QLatin1String("backpack")).isObject())
        return iconFailure(QStringLiteral("Creator v2 工作区无效"));

    QJsonObject device = devices.at(0).toObject();
    device.insert(QStringLiteral("icon"), relativeIcon);
    devices.replace(0, device);
    manifest.insert(QStringLiteral("devices"), devices);
    QJsonObject backpack = profile.value(QLatin1String("backpack")).toObject();
    backpack.insert(QStringLiteral("icon"), relativeIcon);
    profile.insert(QStringLiteral("backpack"), backpack);
    // Both files must still open once written; nothing is written otherwise.
    if (!workspaceJsonFits(manifest) || !workspaceJsonFits(profile))
        return iconFailure(QStringLiteral("项目文件超过 512 KiB，保存后无法再打开项目，已取消导入"));

    const QString iconFile = project.filePath(relativeIcon);
    if (!writeFileAtomically(iconFile, bytes))
        return iconFailure(QStringLiteral("无法把图标写入 Creator 工作区"));

    if (!writeWorkspaceJsonFile(project.filePath(QString::fromLatin1(CreatorProjectLayout::ManifestFile)), manifest)
        || !writeWorkspaceJsonFile(project.filePath(QString::fromLatin1(CreatorProjectLayout::DeviceProfileFile)), profile))
        return iconFailure(QStringLiteral("图标已导入，但 Manifest/Profile 更新失败"));

    CreatorAssetImportResult result;
    result.success = true;
    result.assetPath = QFileInfo(iconFile).absoluteFilePath();
    result.summary = QStringLiteral("图标已导入并绑定到设备卡片");
    return result;
}
