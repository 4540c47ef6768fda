// Knowledge quiz.
//
// The quiz is built by the knowledge work.
#include "controller/launchercontroller.h"

void LauncherController::refreshQuiz()
{
    // Nothing is requested yet.
}
