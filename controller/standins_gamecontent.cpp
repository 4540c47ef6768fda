// Stand-ins for members that the game content dialogs read and that other
// areas provide; replaced when those areas land. They report the state of a
// launcher that has not checked anything yet.
#include "controller/launchercontroller.h"

QVariantList LauncherController::environmentItems() const
{
    return {};
}

bool LauncherController::environmentCanRun() const
{
    return true;
}

QString LauncherController::environmentStatus() const
{
    return QStringLiteral("尚未检测运行环境");
}

QString LauncherController::environmentCheckedAt() const
{
    return QStringLiteral("尚未检测");
}

bool LauncherController::environmentBusy() const
{
    return false;
}

bool LauncherController::firewallBusy() const
{
    return false;
}

QString LauncherController::firewallStatus() const
{
    return {};
}

bool LauncherController::primaryEnabled() const
{
    return false;
}

QVariantMap LauncherController::gameDashboard() const
{
    return {};
}

bool LauncherController::nodeEditorVisible() const
{
    return false;
}

void LauncherController::repairGameFirewall()
{
}
