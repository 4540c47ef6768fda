#pragma once

#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QVariantList>

// The player's terrain maps (terrainmaps.cpp).
struct TerrainMapsState
{
    // Terrain maps. The reply is owned by the network manager and released by
    // its completion handler; at most one load runs at a time.
    QVariantList m_terrainMaps;
    int m_terrainMapsLimit = 0;
    bool m_terrainMapsBusy = false;
    QString m_terrainMapsStatus = QStringLiteral("尚未加载我的地图");
    QPointer<QNetworkReply> m_terrainMapsReply;
};
