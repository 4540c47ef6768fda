#include "install/catalogueinstall.h"

#include "install/archiveinstaller.h"
#include "install/installtarget.h"
#include "platform/pathsafety.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

namespace {

QString uniqueName(const QString &prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool writeVersionMarker(const QString &applicationFolder, const QString &englishName, const QString &version)
{
    const QString path = QDir(applicationFolder).filePath(QStringLiteral("versions/%1_versions.dll").arg(englishName));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile marker(path);
    if (!marker.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = version.toUtf8();
    return marker.write(bytes) == bytes.size() && marker.commit();
}

// Removes the staging folder however the install ended.
struct StagingGuard
{
    QString path;
    ~StagingGuard()
    {
        if (!path.isEmpty())
            removeTreeIfPresent(path);
    }
};

} // namespace

InstallResult installCatalogueApplication(const QString &archivePath, const QString &tableFolder,
                                          const QString &englishName, const QString &version)
{
    if (!QDir().mkpath(tableFolder))
        return InstallResult::failure(QStringLiteral("无法创建应用安装目录，请检查目录权限"));
    const QString target = QDir(tableFolder).filePath(englishName);
    if (!isPathInsideRoot(target, tableFolder) || QFileInfo(target).isSymLink())
        return InstallResult::failure(QStringLiteral("应用目录位置不安全，已取消安装"));

    // The folder may only be this application's earlier copy: its program or
    // its version marker at the top.
    const auto isThisApplication = [&englishName](const QString &folder) {
        const QDir dir(folder);
        for (const QString &name : {englishName + QStringLiteral(".exe"),
                                    QStringLiteral("versions/%1_versions.dll").arg(englishName)}) {
            const QFileInfo file(dir.filePath(name));
            if (file.isFile() && !file.isSymLink())
                return true;
        }
        return false;
    };
    if (!installMayReplace(classifyInstallTarget(target, isThisApplication)))
        return InstallResult::failure(foreignInstallTargetMessage(target));

    StagingGuard staging{QDir(tableFolder).filePath(uniqueName(QStringLiteral(".installing-")))};
    const InstallResult extracted = installArchive(archivePath, staging.path);
    if (!extracted.success)
        return extracted;

    const QString staged = QDir(staging.path).filePath(englishName);
    const QFileInfo program(QDir(staged).filePath(englishName + QStringLiteral(".exe")));
    if (QFileInfo(staged).isSymLink() || !program.isFile() || program.isSymLink())
        return InstallResult::failure(QStringLiteral("未找到 %1.exe，资源包目录结构不正确").arg(englishName));
    if (!writeVersionMarker(staged, englishName, version))
        return InstallResult::failure(QStringLiteral("版本文件写入失败"));

    // The old folder steps aside first and comes back if the new one cannot
    // take its place.
    const InstallTarget present = classifyInstallTarget(target, isThisApplication);
    if (!installMayReplace(present))
        return InstallResult::failure(foreignInstallTargetMessage(target));
    QString backup;
    if (present != InstallTarget::Absent) {
        backup = QDir(tableFolder).filePath(uniqueName(QStringLiteral(".backup-")));
        if (!QDir().rename(target, backup))
            return InstallResult::failure(QStringLiteral("无法替换旧版本，请确认应用及其文件未被占用"));
    }
    if (!QDir().rename(staged, target)) {
        if (!backup.isEmpty())
            QDir().rename(backup, target);
        return InstallResult::failure(QStringLiteral("无法替换旧版本，请确认应用及其文件未被占用"));
    }
    if (!backup.isEmpty())
        removeTreeIfPresent(backup);
    return InstallResult::ok();
}

InstallResult uninstallApplicationFolder(const QString &folder, const QString &root)
{
    const QString rootForm = cleanAbsolutePath(root);
    const QString folderForm = cleanAbsolutePath(folder);
    if (rootForm.isEmpty() || !QFileInfo(rootForm).isDir())
        return InstallResult::failure(QStringLiteral("启动器应用管理目录不存在"));
    if (folderForm.isEmpty() || folderForm == rootForm || !isPathLexicallyInsideRoot(folderForm, rootForm))
        return InstallResult::failure(QStringLiteral("拒绝删除启动器应用管理目录之外的路径"));

    const QStringList parts = QDir(rootForm).relativeFilePath(folderForm).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() != 2 || parts.contains(QStringLiteral("..")))
        return InstallResult::failure(QStringLiteral("应用目录层级无效，已取消卸载"));

    const QFileInfo info(folderForm);
    if (!info.isDir())
        return InstallResult::failure(QStringLiteral("本地应用目录不存在"));
    if (info.isSymLink())
        return InstallResult::failure(QStringLiteral("应用目录是符号链接，已取消卸载"));

    const QString canonicalRoot = QFileInfo(rootForm).canonicalFilePath();
    const QString canonicalFolder = info.canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonicalFolder.isEmpty()
        || !isPathLexicallyInsideRoot(canonicalFolder, canonicalRoot)
        // The table folder between them must not be a link either.
        || !isPathInsideRoot(folderForm, rootForm))
        return InstallResult::failure(QStringLiteral("应用目录实际位置不安全，已取消卸载"));

    // Links inside the folder go themselves, never their targets.
    if (removeTreeWithoutFollowingLinks(folderForm) != TreeRemoval::Removed)
        return InstallResult::failure(QStringLiteral("无法删除应用文件夹，请确认应用及其文件未被占用"));
    return InstallResult::ok();
}
