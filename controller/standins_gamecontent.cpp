// Stand-ins for the system requirements check and the firewall repair that
// the system requirements dialog reads; replaced when the game installation
// work lands. They report a launcher that has not checked anything yet.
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

void LauncherController::repairGameFirewall()
{
}
