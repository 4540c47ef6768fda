#pragma once

#include "servers/localhttpconnections.h"
#include "servers/nodeeditorgrant.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <functional>

class QTcpSocket;

class QWebSocketCorsAuthenticator;
class QWebSocketServer;

// Expected digest and length of one file of the node editor's web build.
struct NodeEditorManifestEntry
{
    QByteArray sha256; // lower-case hexadecimal
    qint64 size = 0;
};

// Host of the browser node editor, on the loopback interface only:
//  - a page server that hands the verified web build to the browser
//    (nodeeditorpageserver.cpp, build check in nodeeditorbuild.cpp);
//  - a WebSocket control bridge joining one editor page and one game
//    (nodeeditorbridge.cpp, messages in nodeeditorrouting.cpp,
//    nodeeditorcommands.cpp and nodeeditorsnapshot.cpp);
//  - a relay from the game to the platform's remote broker
//    (nodeeditorrelay.cpp);
//  - an encrypted offline command queue and the offline patches that bring
//    queued and website commands to the game (nodeeditorofflinequeue.cpp,
//    nodeeditorofflinepatch.cpp, nodeeditorplatformcommands.cpp).
// The controller owns the one instance. Everything runs on the GUI thread.
class NodeEditorLocalServer : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kProtocol = "calder-control.v1";
    static constexpr const char *kBridgePath = "/node-editor/ws";
    static constexpr int kMaxMessageBytes = 65536;
    static constexpr int kMaxOfflineCommands = 256;
    // Only the editor page and the game connect to the bridge, so a crowd of
    // peers that never say hello is someone else; the newest are kept.
    static constexpr int kMaxWaitingPeers = 16;

    explicit NodeEditorLocalServer(QObject *parent = nullptr);
    ~NodeEditorLocalServer() override;

    // --- Session lifecycle (nodeeditorlocalserver.cpp) --------------------
    // Begins a session; on false the error holds the reason and nothing listens.
    bool start(const QString &buildFolder, const QByteArray &manifestDigest, const NodeEditorGrant &grant,
               QString *error);
    // Ends the session; safe at any time.
    void stop();
    // Renews the grant of a running session for the same user; on false
    // nothing has changed.
    bool refresh(const NodeEditorGrant &grant, QString *error);

    bool isRunning() const;
    QUrl pageUrl() const;
    QUrl bridgeUrl() const;
    // The game's current one-time ticket, copied into its launch data.
    QString gameTicket() const { return m_gameTicket; }

    // Sends the pending offline patch when the context a controller request
    // was made for is still the current one.
    void deliverOfflinePatchIfCurrent(quint64 gameGeneration, quint64 contextGeneration, const QString &missionKey,
                                      const QString &sceneName, int slotIndex);

    // Extra trusted roots for a broker on this origin (the development
    // platform's own certificate authority); other hosts use the system's.
    // The roots are asked for when a connection to that origin starts, so
    // reading them (and loading the TLS library) waits until one is needed.
    using TrustedRoots = std::function<QList<QSslCertificate>()>;
    void setUpstreamTrust(const QUrl &origin, TrustedRoots roots);

    // --- Bridge sessions (nodeeditorbridge.cpp) ----------------------------
    // New one-time ticket for the role; a connected peer of the role is
    // closed. False when not running.
    bool replaceEditorSession();
    bool replaceGameSession();
    // 32 random bytes as unpadded URL-safe Base64 (43 characters).
    static QString newSessionSecret();

    // --- Offline queue and platform commands ------------------------------
    int pendingOfflineCommandCount() const;
    QString offlineQueueFilePath() const;
    bool acceptPlatformOfflineCommands(quint64 gameGeneration, quint64 contextGeneration, const QString &missionKey,
                                       const QString &sceneName, int slotIndex, const QJsonArray &commands,
                                       QString *error);
    void forgetPlatformCommands(const QStringList &commandIds);

    // --- Message checks (pure) ---------------------------------------------
    static bool validateDeviceCommand(const QJsonObject &command, QJsonObject *sanitised, QString *error);
    static bool validateLayoutSnapshotMessage(const QJsonObject &message, const QString &role, QString *error);
    static QJsonObject layoutSnapshotRejected(const QString &requestId, const QString &reasonCode,
                                              const QString &message);
    static QJsonObject commandRejected(const QString &commandId, const QString &reasonCode, const QString &message);
    static bool validateGameMessage(const QJsonObject &message, QString *error);
    static QString commandContextKey(const QJsonObject &command);
    static qint64 commandTimeMs(const QJsonObject &command);
    static QString commandIdOf(const QJsonObject &object);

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
    // Lets the tests look at state that has no public face.
    friend struct NodeEditorLocalServerProbe;

    // Lifecycle.
    void armAccessExpiry();
    void endAccess();
    void resetGameSession();
    void resetOfflineExchange();

    // Build check (nodeeditorbuild.cpp).
    bool verifyBuild(const QString &buildFolder, const QByteArray &pinnedDigest, QString *error);
    bool readServedFile(const QString &relativePath, QByteArray *content, QString *error) const;

    // Page server (nodeeditorpageserver.cpp).
    void setUpPageConnections();
    void handlePageRequest(QTcpSocket *socket, const QByteArray &request);
    static QString pagePathToFilePath(const QString &path);
    static QByteArray mimeTypeForPath(const QString &relativePath);
    QByteArray bootstrapJson() const;
    QByteArray bootstrapScript() const;
    QByteArray contentSecurityPolicy(const QByteArray &script) const;
    static void writeHttpResponse(QTcpSocket *socket, int status, const QByteArray &contentType,
                                  const QByteArray &body, const QList<QPair<QByteArray, QByteArray>> &headers,
                                  bool headOnly);

    // Bridge (nodeeditorbridge.cpp).
    void checkBridgeOrigin(QWebSocketCorsAuthenticator *authenticator);
    void acceptBridgeConnections();
    void forgetFinishedWaitingPeers();
    void makeRoomForWaitingPeer();
    void closeWaitingPeers();
    void dispatchText(QWebSocket *socket, const QString &text);
    void handleHello(QWebSocket *socket, const QString &text);
    void handlePeerDisconnected(QObject *socket);
    void notifyPeerStates();
    bool replaceSession(bool editor);
    QWebSocket *otherPeer(QObject *socket) const;
    static QJsonArray capabilitiesArray(QObject *socket);
    static QStringList parseCapabilities(const QJsonValue &value);
    static void sendJson(QWebSocket *socket, const QJsonObject &message);
    static void closePeer(QWebSocket *socket, int code, const QString &reason);
    // The launcher has closed this socket: what it still sends is dropped.
    static bool isClosingPeer(const QWebSocket *socket);

    // Remote broker relay (nodeeditorrelay.cpp).
    bool validateRemoteSession(const NodeEditorGrant &grant, QString *error) const;
    void connectUpstream();
    void sendUpstreamHello(QWebSocket *socket);
    void handleUpstreamMessage(const QString &text);
    void handleUpstreamDisconnected(QWebSocket *socket);
    void scheduleReconnect();
    void syncUpstreamCapabilities();
    void stopUpstream();
    void dropUpstream();
    bool upstreamAcknowledgementValid(const QJsonObject &message) const;

    // Routing (nodeeditorrouting.cpp).
    void routeControlMessage(QWebSocket *peer, const QString &text);

    // Offline queue (nodeeditorofflinequeue.cpp).
    bool enqueueOfflineCommand(QWebSocket *sender, QJsonObject command, QString *error);
    void loadOfflineQueue();
    bool saveOfflineQueue(QString *error);
    void pruneExpiredOfflineCommands();

    // Offline exchange with the game (nodeeditorofflinepatch.cpp).
    void applyOfflineContext(QWebSocket *game, const QJsonObject &message);
    void onContextRequestTimeout();
    void sendOfflinePatch();
    bool validateOfflinePatchAck(const QJsonObject &message, QString *error) const;
    void markOfflineCommandApplied(const QString &commandId);
    bool matchesOfflineContext(const QJsonObject &command) const;

    QTcpServer m_pageServer;
    // The page server's clients: loopback only, bounded in number, size and time.
    LocalHttpConnections m_pageConnections{&m_pageServer};
    QWebSocketServer *m_bridgeServer = nullptr;

    // The verified build.
    QString m_distDir;
    QByteArray m_manifestDigest;
    QHash<QString, NodeEditorManifestEntry> m_manifestFiles;
    QByteArray m_indexHtml;

    // The grant in force.
    QString m_userScope;
    QString m_grant;
    QDateTime m_expiresAt;
    QStringList m_modes;
    QUrl m_remoteWsUrl;
    QString m_remoteTicket;
    QDateTime m_remoteExpiresAt;

    // Credentials of the two roles.
    QString m_editorTicket;
    QString m_gameTicket;
    QString m_editorResumeToken;
    QString m_gameResumeToken;
    QDateTime m_editorTicketExpiresAt;
    QDateTime m_gameTicketExpiresAt;
    QDateTime m_editorResumeExpiresAt;
    QDateTime m_gameResumeExpiresAt;
    bool m_editorTicketClaimed = false;
    bool m_gameTicketClaimed = false;
    QPointer<QWebSocket> m_editorSocket;
    QPointer<QWebSocket> m_gameSocket;
    QPointer<QWebSocket> m_upstreamSocket;
    // Bridge peers that have not said hello yet, oldest first.
    QList<QPointer<QWebSocket>> m_waitingPeers;

    QTimer m_accessExpiryTimer;
    QTimer m_reconnectTimer;
    QTimer m_contextRequestTimer;

    // Remote broker.
    QString m_upstreamResumeToken;
    quint32 m_reconnectAttempts = 0;
    bool m_upstreamAuthenticated = false;
    bool m_upstreamPeerConnected = false;
    QStringList m_upstreamCapabilities;
    QUrl m_upstreamTrustOrigin;
    TrustedRoots m_upstreamTrustRoots;

    bool m_stopping = false;

    // Offline commands and the game's context.
    QHash<QString, QJsonObject> m_offlineQueue;
    QHash<QString, QJsonObject> m_platformCommands;
    QString m_missionKey;
    QString m_sceneName;
    int m_slotIndex = -1;
    QString m_sessionGeneration;
    quint64 m_gameGeneration = 0;
    quint64 m_contextGeneration = 0;
    QString m_pendingPatchId;
    QSet<QString> m_patchCommandIds;
    QSet<QString> m_handledCommandIds;
    QHash<QString, QStringList> m_supersededLocalIds;
    QHash<QString, QStringList> m_supersededPlatformIds;
};
