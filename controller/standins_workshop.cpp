// Stand-ins for members that the creator area provides, as far as the
// workshop uses them; replaced when it lands.
#include "controller/launchercontroller.h"

bool LauncherController::creatorPackageReady() const
{
    return m_creatorPackageReady;
}

QString LauncherController::creatorPackagePath() const
{
    return m_creatorPackagePath;
}

QString LauncherController::creatorStudioStatus() const
{
    return m_creatorStudioStatus;
}
