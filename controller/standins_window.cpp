// Stand-ins for members that the main window reads and calls and that other
// areas provide (workshop, Lumvex, quiz). They report a resting
// state and start nothing; each is replaced when its area lands.
#include "controller/launchercontroller.h"

QString LauncherController::workshopFilter() const { return QStringLiteral("all"); }
QVariantList LauncherController::lumvexLocalApplications() const { return {}; }
QVariantList LauncherController::lumvexCloudResources() const { return {}; }
bool LauncherController::quizAvailable() const { return false; }
QVariantMap LauncherController::quizProfile() const { return {}; }

void LauncherController::refreshWorkshop(const QString &filter) { Q_UNUSED(filter); }
void LauncherController::refreshLumvex() {}
