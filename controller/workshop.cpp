// Workshop: favourites and the mod install task's completion.
//
// The mod list, install, delete and upload are built by the workshop work.
#include "controller/launchercontroller.h"

void LauncherController::loadWorkshopFavorites()
{
    // Stored as decimal texts; anything that is not a positive number is
    // skipped and a repeat keeps its first place.
    const QStringList stored = m_settings.value(QStringLiteral("workshop/favoriteIds")).toStringList();
    m_workshopFavoriteIds.clear();
    for (const QString &text : stored) {
        bool ok = false;
        const int id = text.toInt(&ok, 10);
        if (!ok || id <= 0 || m_workshopFavoriteIds.contains(QVariant(id)))
            continue;
        m_workshopFavoriteIds.append(id);
    }
}

void LauncherController::applyWorkshopInstallResult(const InstallResult &result)
{
    if (!result.success)
        setErrorText(QStringLiteral("Mod 安装失败：%1").arg(result.message));
    emit workshopChanged();
}
