// Stand-ins for members of the feedback area that the online-data refresh
// starts; replaced when that area lands.
#include "controller/launchercontroller.h"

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
