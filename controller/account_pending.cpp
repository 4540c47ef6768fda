// Stand-ins for members that other areas provide; replaced when they land.
#include "controller/launchercontroller.h"

void LauncherController::clearOnlineData()
{
    // The player centre keeps no data yet.
}
