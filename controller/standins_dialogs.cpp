// Stand-ins for members that the update dialogs and the creator-tools window
// read before their own areas land: the launcher's self-update and the
// creator access. They report the state of a launcher that has found no
// update and has not confirmed a creator identity.
#include "controller/launchercontroller.h"

bool LauncherController::launcherUpdateMandatory() const
{
    return false;
}

bool LauncherController::launcherUpdateDownloading() const
{
    return false;
}

bool LauncherController::launcherUpdateExtracting() const
{
    return false;
}

bool LauncherController::launcherUpdateReady() const
{
    return false;
}

int LauncherController::launcherUpdateProgress() const
{
    return 0;
}

QString LauncherController::launcherLatestVersion() const
{
    return {};
}

QString LauncherController::launcherUpdateTitle() const
{
    return {};
}

QString LauncherController::launcherUpdateDescription() const
{
    return {};
}

QString LauncherController::launcherUpdatePublishedAt() const
{
    return {};
}

QString LauncherController::launcherUpdateStatus() const
{
    return QStringLiteral("尚未检查启动器更新");
}

void LauncherController::downloadLauncherUpdate()
{
    // No update is ever offered here, so there is nothing to download.
}

void LauncherController::cancelLauncherUpdate()
{
}

void LauncherController::installLauncherUpdate()
{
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
