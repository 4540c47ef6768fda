// Stand-ins for members of other areas that the game start and install call:
// the creator local test, the earned voucher claim, the firewall check, the
// node editor grant and the workshop's mods folder. Replaced when those
// areas land.
#include "controller/launchercontroller.h"

#include <QDir>

bool LauncherController::isCreatorLocalTestSnapshotCurrent() const
{
    // No local test can be verified before the creator features exist.
    return false;
}

void LauncherController::clearCreatorLocalTestSnapshot()
{
}

void LauncherController::loadCreatorLocalTestRecord()
{
    m_creatorLocalTestModId.clear();
    m_creatorLocalTestSha256.clear();
    m_creatorLocalTestCreatorId.clear();
}

void LauncherController::ensureGameFirewallAccess(bool forgetDeclined, std::function<void()> continuation)
{
    Q_UNUSED(forgetDeclined);
    // The Linux firewall stand-in never blocks the game; the chain goes on.
    if (continuation)
        continuation();
}

bool LauncherController::ensureNodeEditorBridge(QString *error)
{
    if (error)
        *error = QStringLiteral("当前账号没有节点编辑器权限");
    return false;
}

QString LauncherController::modsDirectory() const
{
    return QDir(gameDataDirectory()).filePath(QStringLiteral("Mods"));
}
