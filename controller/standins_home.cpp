// Stand-ins for the controller members that the home page reads before the
// areas that own them (quiz and feedback) are in place. Each answers with the
// value the member has before any data arrives, so the page shows its
// built-in content and its loading texts.
#include "controller/launchercontroller.h"

QVariantList LauncherController::quizLeaderboard() const
{
    return {};
}

int LauncherController::quizMyRank() const
{
    return 0;
}

int LauncherController::feedbackUnreadCount() const
{
    return 0;
}

void LauncherController::refreshQuizLeaderboard(int)
{
}
