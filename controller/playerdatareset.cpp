// Player data reset: the server-side outcome and the local cleanup's report.
//
// The reset request and the local cleanup are built by the account work.
#include "controller/launchercontroller.h"

bool LauncherController::playerDataResetServerSucceeded() const
{
    return !m_playerDataResetServerMessage.isEmpty() && !m_playerDataResetUserId.isEmpty()
        && m_playerDataResetUserId == m_userId && !m_playerDataResetServerPartial;
}

void LauncherController::applyLocalGameSaveCleanupReport(const GameSaveDataCleanupReport &report)
{
    Q_UNUSED(report);
    emit playerDataResetChanged();
}
