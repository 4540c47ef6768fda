// Stand-ins for members that the main window reads and calls and that other
// areas provide (catalogue). They report a resting state and start
// nothing; each is replaced when its area lands.
#include "controller/launchercontroller.h"

void LauncherController::refreshApplications() {}
