// Stand-ins for members of other areas that the game start and install call:
// the creator local test. Replaced when that area lands.
#include "controller/launchercontroller.h"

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
