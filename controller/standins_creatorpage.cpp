// Stand-ins for the creator local test that the creator page's publish step
// shows and calls. Replaced when that area lands.
#include "controller/launchercontroller.h"

bool LauncherController::creatorLocalTestReady() const
{
    return false;
}

QString LauncherController::creatorLocalTestStatus() const
{
    return {};
}

void LauncherController::installCreatorLocalTest()
{
}

void LauncherController::openCreatorLocalTestFolder()
{
}

void LauncherController::disableCreatorLocalTest()
{
}
