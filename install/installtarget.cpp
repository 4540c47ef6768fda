/*
 * Sorts what stands at an install's destination, ruling out links and plain files before the
 * caller's isSame is asked about a folder with contents.
 */
#include "install/installtarget.h"

#include <QDir>
#include <QFileInfo>

InstallTarget classifyInstallTarget(const QString &target, const std::function<bool(const QString &folder)> &isSame)
{
    const QFileInfo info(target);
    // Comes before exists(), which follows links: a dangling link would otherwise count as Absent.
    if (info.isSymLink())
        return InstallTarget::Foreign;
    if (!info.exists())
        return InstallTarget::Absent;
    if (!info.isDir())
        return InstallTarget::Foreign;
    const QDir folder(target);
    if (folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return InstallTarget::Empty;
    // Without an isSame function, a folder with contents is Foreign.
    return isSame && isSame(info.absoluteFilePath()) ? InstallTarget::Same : InstallTarget::Foreign;
}

QString foreignInstallTargetMessage(const QString &target)
{
    return QStringLiteral("目标文件夹 %1 中有此次安装以外的内容，已拒绝覆盖，未删除任何文件；请将该文件夹移走或改名后重试")
        .arg(QDir::toNativeSeparators(QDir::cleanPath(target)));
}
