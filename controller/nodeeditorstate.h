/*
 * Holds the node editor's access state and the bookkeeping for website commands: the running
 * requests, the context they serve and the acknowledgements still unconfirmed.
 */
#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

// Node editor access and the website commands of the game's context (nodeeditor*.cpp).
struct NodeEditorState
{
    struct OfflineCommandContext
    {
        QString missionKey;
        QString sceneName;
        // Outside the 0 to 99 that a fetch accepts.
        int slotIndex = -1;
        QString sessionGeneration;
        qulonglong gameGeneration = 0;
        qulonglong contextGeneration = 0;
        // Compares both generations too, so the same mission, scene and slot in a newer game
        // context is a different context.
        bool operator==(const OfflineCommandContext &) const = default;
    };

    QString m_nodeEditorStatus = QStringLiteral("节点编辑器权限尚未同步");
    quint64 m_nodeEditorAccessGeneration = 0;
    QPointer<QNetworkReply> m_nodeEditorAccessReply;
    bool m_nodeEditorBusy = false;
    bool m_nodeEditorEnabled = false;
    bool m_nodeEditorGranted = false;
    QString m_nodeEditorGrantValue;
    QDateTime m_nodeEditorExpiresAt;
    QStringList m_nodeEditorAccessModes;
    QUrl m_nodeEditorRemoteWsUrl;
    QString m_nodeEditorRemoteTicket;
    QDateTime m_nodeEditorRemoteExpiresAt;
    // Website commands of the game's context.
    QPointer<QNetworkReply> m_platformFetchReply;
    QPointer<QNetworkReply> m_platformAckReply;
    quint64 m_platformFetchGeneration = 0;
    OfflineCommandContext m_platformFetchContext;
    // Keyed by platformAckKey; an entry stays until a reply names it or the sync is reset.
    QHash<QString, QJsonObject> m_pendingPlatformAcks;
    QStringList m_inFlightAckKeys;
};
