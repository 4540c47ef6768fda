// Stand-ins for members that the main window reads and calls and that other
// areas provide (game transfer, self-update, online data, creator, workshop,
// catalogue). They report a resting state and start nothing; each is replaced
// when its area lands.
#include "controller/launchercontroller.h"

bool LauncherController::progressVisible() const { return false; }
int LauncherController::downloadProgress() const { return 0; }
QString LauncherController::transferText() const { return {}; }
QString LauncherController::localVersion() const { return {}; }
QString LauncherController::latestVersion() const { return {}; }
QString LauncherController::gameFileDownloadPath() const { return {}; }
QString LauncherController::gameFileDownloadDetail() const { return {}; }
bool LauncherController::launcherUpdateChecking() const { return false; }
bool LauncherController::launcherUpdateAvailable() const { return false; }
QString LauncherController::workshopFilter() const { return QStringLiteral("all"); }
QVariantList LauncherController::lumvexLocalApplications() const { return {}; }
QVariantList LauncherController::lumvexCloudResources() const { return {}; }
bool LauncherController::quizAvailable() const { return false; }
QVariantMap LauncherController::quizProfile() const { return {}; }

void LauncherController::checkLauncherUpdate()
{
    startLauncherUpdateCheck(true);
}

void LauncherController::refreshWorkshop(const QString &filter) { Q_UNUSED(filter); }
void LauncherController::refreshLumvex() {}
void LauncherController::refreshApplications() {}
