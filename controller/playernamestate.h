/*
 * Starts idle with no change offered or prompted; replies overwrite the server fields they carry,
 * and m_playerNameStatus follows each step.
 */
#pragma once

#include <QString>

// Player name status and change requests (playername.cpp).
struct PlayerNameState
{
    bool m_playerNameBusy = false;
    bool m_playerNameFirstChangeAvailable = false;
    bool m_playerNamePromptRequired = false;
    QString m_playerNameRequestStatus;
    QString m_playerNameRequested;
    QString m_playerNameRequestSubmittedAt;
    QString m_playerNameAdminNote;
    QString m_playerNameStatus;
};
