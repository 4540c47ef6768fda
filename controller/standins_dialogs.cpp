// Stand-ins for members that the update and version dialogs and the
// creator-tools window read before their own areas land: the player centre's
// version notes and the creator access. They report a launcher that has no
// version notes and has not confirmed a creator identity.
#include "controller/launchercontroller.h"

QVariantList LauncherController::versions() const
{
    return {};
}

bool LauncherController::creatorStudioVisible() const
{
    return m_creatorStudioVisible;
}

QString LauncherController::workshopCreatorStatus() const
{
    return m_loggedIn ? QStringLiteral("正在验证创作者权限…") : QStringLiteral("请先登录启动器账号");
}

void LauncherController::refreshCreatorAccess()
{
    if (m_loggedIn)
        requestCreatorStatus();
    emit workshopChanged();
}

void LauncherController::applyWorkshopCreator()
{
    if (!m_loggedIn || m_offlineMode)
        return;
    requestCreatorStatus();
    emit creatorApplicationRequested();
}
