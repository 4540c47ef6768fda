/*
 * Starts as an empty list with rank 0, meaning no rank, and an empty reward map.
 */
#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Player testers (playertesters.cpp).
struct PlayerTestersState
{
    bool m_playerTestersBusy = false;
    QString m_playerTestersStatus;
    QVariantList m_playerTesters;
    int m_playerTesterMyRank = 0;
    bool m_currentPlayerTester = false;
    QVariantMap m_testerReward;
};
