// Stand-ins for the controller members that the home page reads before the
// areas that own them (player-centre online data, testers, node editor, quiz
// and feedback) are in place. Each answers with the value the
// member has before any data arrives, so the page shows its built-in content
// and its loading texts.
#include "controller/launchercontroller.h"

bool LauncherController::nodeEditorVisible() const
{
    return false;
}

bool LauncherController::nodeEditorAuthorized() const
{
    return false;
}

bool LauncherController::nodeEditorBusy() const
{
    return false;
}

QString LauncherController::nodeEditorStatus() const
{
    return {};
}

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

void LauncherController::openNodeEditor()
{
}

void LauncherController::refreshQuizLeaderboard(int)
{
}
