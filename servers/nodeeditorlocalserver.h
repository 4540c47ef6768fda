#pragma once

#include "servers/nodeeditorgrant.h"

#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

class QWebSocketServer;

// Host of the node editor: page server and control bridge on the loopback
// interface. The controller owns the one instance. Sessions are not available
// yet: every start is refused with a clear message and nothing listens.
class NodeEditorLocalServer : public QObject
{
    Q_OBJECT

public:
    explicit NodeEditorLocalServer(QObject *parent = nullptr);
    ~NodeEditorLocalServer() override;

    bool start(const QString &buildFolder, const QByteArray &manifestDigest, const NodeEditorGrant &grant,
               QString *error);
    // Ends the session; safe to call at any time.
    void stop();
    bool refresh(const NodeEditorGrant &grant, QString *error);

    bool isRunning() const;
    QUrl pageUrl() const;
    QUrl bridgeUrl() const;
    // Issues a new game ticket for a running session; false when not running.
    bool replaceGameSession();
    QString gameTicket() const { return m_gameTicket; }
    int pendingOfflineCommandCount() const { return 0; }

signals:
    void peerStateChanged();
    void offlineQueueChanged(int pendingCount);
    void accessExpired();
    void remoteSessionRefreshRequested();
    void offlineContextRequested(const QString &missionKey, const QString &sceneName, int slotIndex,
                                 const QString &sessionGeneration, qulonglong gameGeneration,
                                 qulonglong contextGeneration);
    void tarsennOfflineCommandsApplied(const QString &missionKey, const QString &sceneName, int slotIndex,
                                       const QJsonArray &appliedCommands);

private:
    QTcpServer m_pageServer;
    QWebSocketServer *m_bridgeServer = nullptr;
    QString m_editorTicket;
    QString m_gameTicket;
    QTimer m_accessExpiryTimer;
    QTimer m_reconnectTimer;
    QTimer m_contextRequestTimer;
    int m_slotIndex = -1;
    quint64 m_gameGeneration = 0;
    quint64 m_contextGeneration = 0;
    bool m_stopping = false;
};
