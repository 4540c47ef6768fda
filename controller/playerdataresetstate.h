/*
 * Holds default-initialised values and no logic: a fresh object is idle, not succeeded, not
 * partial, with empty texts.
 */
#pragma once

#include <QString>

// Player data reset (playerdatareset.cpp).
struct PlayerDataResetState
{
    bool m_playerDataResetBusy = false;
    bool m_playerDataResetSucceeded = false;
    QString m_playerDataResetStatus;
    QString m_playerDataResetServerMessage;
    QString m_playerDataResetUserId;
    bool m_playerDataResetServerPartial = false;
};
