// Stand-ins for members that the main window reads and calls and that other
// areas provide (catalogue, quiz). They report a resting state and start
// nothing; each is replaced when its area lands.
#include "controller/launchercontroller.h"

bool LauncherController::quizAvailable() const { return false; }
QVariantMap LauncherController::quizProfile() const { return {}; }

void LauncherController::refreshApplications() {}
