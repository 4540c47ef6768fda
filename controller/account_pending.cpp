// Stand-ins for members that other areas provide; replaced when they land.
#include "controller/launchercontroller.h"

bool LauncherController::gameRunning() const
{
    // No game is started from this build yet.
    return false;
}
