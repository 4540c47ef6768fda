// Stand-ins for members of the terrain maps and feedback areas that the
// online-data refresh starts; replaced when those areas land.
#include "controller/launchercontroller.h"

void LauncherController::refreshTerrainMaps()
{
}

void LauncherController::refreshFeedback()
{
}

void LauncherController::refreshFeedbackConfig()
{
}

QVariantMap LauncherController::feedbackConfig() const
{
    return {};
}
