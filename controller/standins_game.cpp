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

QString LauncherController::modsDirectory() const
{
    return QDir(gameDataDirectory()).filePath(QStringLiteral("Mods"));
}
