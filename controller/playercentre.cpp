// Player centre: the refresh of every panel of the signed-in player.
//
// The panels are built by the player centre work.
#include "controller/launchercontroller.h"

void LauncherController::refreshOnlineData()
{
    // The wallet and recruitment sessions follow the controller's session.
    pushSessionToAccountServices();
}
