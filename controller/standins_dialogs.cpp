// Stand-ins for members that the update dialogs and the creator-tools window
// read before their own areas land: the creator access. They report a
// launcher that has not confirmed a creator identity.
#include "controller/launchercontroller.h"

bool LauncherController::creatorStudioVisible() const
{
    return m_creatorStudioVisible;
}

void LauncherController::refreshCreatorAccess()
{
    if (m_loggedIn)
        requestCreatorStatus();
    emit workshopChanged();
}

void LauncherController::applyWorkshopCreator()
{
    if (!m_loggedIn || m_offlineMode)
        return;
    requestCreatorStatus();
    emit creatorApplicationRequested();
}
