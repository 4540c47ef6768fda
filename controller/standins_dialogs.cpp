// Stand-ins for members that the update dialogs and the creator-tools window
// read before their own areas land: the creator access. They report a
// launcher that has not confirmed a creator identity.
#include "controller/launchercontroller.h"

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
