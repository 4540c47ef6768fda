// Node editor: access refresh and the website command exchange with the
// platform.
//
// Access, the bridge and the command exchange are built by the node editor
// work; until then no access is granted and nothing is exchanged.
#include "controller/launchercontroller.h"

void LauncherController::refreshNodeEditorAccess()
{
    m_nodeEditorAccessTimer.stop();
    // Without an access grant no bridge may run.
    m_nodeEditorServer.stop();
}

void LauncherController::onNodeEditorAccessExpired()
{
    m_nodeEditorStatus = QStringLiteral("节点编辑器会话已过期，正在重新核对权限");
    emit nodeEditorChanged();
    refreshNodeEditorAccess();
}

void LauncherController::fetchPlatformOfflineCommands(const QString &missionKey, const QString &sceneName,
                                                      int slotIndex, const QString &sessionGeneration,
                                                      qulonglong gameGeneration, qulonglong contextGeneration)
{
    // Kept so that a retry asks for the same game context.
    m_offlineCommandContext = {missionKey, sceneName, slotIndex, sessionGeneration, gameGeneration,
                               contextGeneration};
    m_platformFetchRetryTimer.stop();
}

void LauncherController::retryPlatformOfflineCommands()
{
    const OfflineCommandContext context = m_offlineCommandContext;
    fetchPlatformOfflineCommands(context.missionKey, context.sceneName, context.slotIndex,
                                 context.sessionGeneration, context.gameGeneration, context.contextGeneration);
}

void LauncherController::recordAppliedPlatformCommands(const QString &missionKey, const QString &sceneName,
                                                       int slotIndex, const QJsonArray &appliedCommands)
{
    Q_UNUSED(missionKey);
    Q_UNUSED(sceneName);
    Q_UNUSED(slotIndex);
    Q_UNUSED(appliedCommands);
    // Acknowledgements are sent by the command exchange, which is not built.
}

void LauncherController::sendPlatformCommandAcks()
{
    m_platformAckTimer.stop();
}
