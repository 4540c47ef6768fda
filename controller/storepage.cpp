// What the store page needs of the controller beyond the store service.
#include "controller/launchercontroller.h"

QString LauncherController::dlcIntroductionUrl() const
{
    return m_requests.origin().url(QStringLiteral("/powerkestrafen-dlc/")).toString();
}
