// Node editor server: construction, the session lifecycle (start, refresh,
// stop, access expiry) and the state queries the controller uses.
#include "servers/nodeeditorlocalserver.h"

#include "servers/nodeeditorvalidators.h"

#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

#include <limits>

namespace {

// Runs one editing session at a time: it takes a grant, checks the build, opens the two loopback
// servers, issues a ticket for each role and ends everything when the grant runs out. start()
// always goes through stop() first, so each session begins from cleared state. refresh() swaps the
// grant of a running session and touches the broker connection only when it has to. The generation
// counters outlive a session, so that late answers to an earlier context can be told apart.
constexpr qint64 kTicketLifetimeSecs = 120;
constexpr qint64 kResumeLifetimeSecs = 600;

// Keeps the first occurrence and the order: "a, b, a" becomes "a, b".
QStringList withoutDuplicates(const QStringList &list)
{
    QStringList result;
    for (const QString &entry : list) {
        if (!result.contains(entry))
            result.append(entry);
    }
    return result;
}

} // namespace

NodeEditorLocalServer::NodeEditorLocalServer(QObject *parent)
    : QObject(parent)
    , m_bridgeServer(new QWebSocketServer(QStringLiteral("Calderwick Node Editor Bridge"),
                                          QWebSocketServer::NonSecureMode, this))
{
    // Single-shot, so each wait has to be started anew; armAccessExpiry() does this for the access
    // timer.
    m_accessExpiryTimer.setSingleShot(true);
    m_reconnectTimer.setSingleShot(true);
    m_contextRequestTimer.setSingleShot(true);
    m_contextRequestTimer.setInterval(75);

    connect(&m_accessExpiryTimer, &QTimer::timeout, this, &NodeEditorLocalServer::endAccess);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &NodeEditorLocalServer::connectUpstream);
    connect(&m_contextRequestTimer, &QTimer::timeout, this, &NodeEditorLocalServer::onContextRequestTimeout);
    setUpPageConnections();
    // A client that never completes the WebSocket handshake is dropped.
    m_bridgeServer->setHandshakeTimeout(10000);
    connect(m_bridgeServer, &QWebSocketServer::newConnection, this, &NodeEditorLocalServer::acceptBridgeConnections);
    // The authenticator is valid only while this signal is being handled, so the slot has to run
    // directly and must not be queued.
    connect(m_bridgeServer, &QWebSocketServer::originAuthenticationRequired, this,
            &NodeEditorLocalServer::checkBridgeOrigin);
}

NodeEditorLocalServer::~NodeEditorLocalServer() = default;

// Everything that can be refused is checked before a port is opened. The grant is stored and the
// tickets are made only after both servers listen, and isRunning() stays false until then.
bool NodeEditorLocalServer::start(const QString &buildFolder, const QByteArray &manifestDigest,
                                  const NodeEditorGrant &grant, QString *error)
{
    // Ends a session still running, so its sockets, tickets and manifest cannot mix with the new
    // ones.
    stop();
    m_stopping = false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };

    if (grant.userScope.trimmed().isEmpty() || grant.grant.trimmed().isEmpty() || grant.modes.isEmpty())
        return fail(QStringLiteral("节点编辑器缺少服务端授权信息"));
    // Compared in UTC, and a grant that ends exactly now is already refused.
    if (!grant.expiresAt.isValid() || grant.expiresAt.toUTC() <= now)
        return fail(QStringLiteral("节点编辑器本次授权已经过期"));
    QString message;
    if (!validateRemoteSession(grant, &message))
        return fail(message);
    if (!verifyBuild(buildFolder, manifestDigest, &message))
        return fail(message);

    // Port 0 lets the system choose a free port; pageUrl() and bridgeUrl() read the chosen one
    // afterwards.
    if (!m_pageServer.listen(QHostAddress::LocalHost, 0)) {
        message = QStringLiteral("无法启动节点编辑器本地页面服务：%1").arg(m_pageServer.errorString());
        stop();
        return fail(message);
    }
    if (!m_bridgeServer->listen(QHostAddress::LocalHost, 0)) {
        // The text is built before stop() closes the server it is read from.
        message = QStringLiteral("无法启动节点编辑器本地通信桥：%1").arg(m_bridgeServer->errorString());
        stop();
        return fail(message);
    }

    m_userScope = grant.userScope.trimmed();
    m_grant = grant.grant.trimmed();
    m_expiresAt = grant.expiresAt;
    m_modes = withoutDuplicates(grant.modes);
    m_remoteWsUrl = grant.remoteWsUrl;
    m_remoteTicket = grant.remoteTicket;
    m_remoteExpiresAt = grant.remoteExpiresAt;

    m_editorTicket = newSessionSecret();
    m_gameTicket = newSessionSecret();
    // Counted from the time taken at the top of this method, so the build check uses up part of
    // the 120 seconds.
    m_editorTicketExpiresAt = now.addSecs(kTicketLifetimeSecs);
    m_gameTicketExpiresAt = now.addSecs(kTicketLifetimeSecs);

    loadOfflineQueue();
    armAccessExpiry();
    connectUpstream();
    return true;
}

// Also run by start() before any session exists, so each step has to work on empty state. Sockets
// and servers go first, then the data they used.
void NodeEditorLocalServer::stop()
{
    // Set first, so an expiry call still waiting in the event loop does nothing when it runs.
    m_stopping = true;
    m_accessExpiryTimer.stop();
    m_reconnectTimer.stop();
    m_contextRequestTimer.stop();

    if (QWebSocket *upstream = m_upstreamSocket.data()) {
        // The pointer is cleared before abort(), which can report the disconnection at once; a
        // handler run from it then no longer finds this socket as the current one.
        m_upstreamSocket.clear();
        upstream->abort();
        upstream->deleteLater();
    }
    // The sockets' own disconnect handling runs later and still reports the
    // peer change.
    for (QPointer<QWebSocket> *slot : {&m_editorSocket, &m_gameSocket}) {
        QWebSocket *socket = slot->data();
        slot->clear();
        if (socket)
            closePeer(socket, 1001, QStringLiteral("launcher session ended"));
    }

    // A connection of this session must not be answered with the next one's
    // ticket, nor hold a socket open after it.
    m_pageServer.close();
    m_pageConnections.closeAll();
    m_bridgeServer->close();
    closeWaitingPeers();

    m_distDir.clear();
    m_manifestDigest.clear();
    m_manifestFiles.clear();
    m_indexHtml.clear();

    m_userScope.clear();
    m_grant.clear();
    m_remoteTicket.clear();
    m_modes.clear();
    m_remoteWsUrl.clear();
    m_expiresAt = QDateTime();
    m_remoteExpiresAt = QDateTime();

    m_editorTicket.clear();
    m_gameTicket.clear();
    m_editorResumeToken.clear();
    m_gameResumeToken.clear();
    m_editorTicketExpiresAt = QDateTime();
    m_gameTicketExpiresAt = QDateTime();
    m_editorResumeExpiresAt = QDateTime();
    m_gameResumeExpiresAt = QDateTime();

    m_upstreamResumeToken.clear();
    m_upstreamAuthenticated = false;
    m_upstreamPeerConnected = false;
    m_upstreamCapabilities.clear();
    m_reconnectAttempts = 0;
    m_editorTicketClaimed = false;
    m_gameTicketClaimed = false;

    // The queue file stays on disk for the next session of this user.
    m_offlineQueue.clear();
    m_platformCommands.clear();

    // Raises the generation counters instead of zeroing them, so an answer meant for this session
    // cannot match the next one.
    resetGameSession();
}

// Checks the whole new grant before storing any of it, so a refusal leaves the running session as
// it was. The tickets themselves are kept; only the deadline of the game's credential moves.
bool NodeEditorLocalServer::refresh(const NodeEditorGrant &grant, QString *error)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // m_userScope was stored trimmed, so the new one is trimmed before comparing. Another user
    // needs a new start().
    if (!isRunning() || grant.userScope.trimmed() != m_userScope || grant.grant.trimmed().isEmpty()
        || grant.modes.isEmpty())
        return fail(QStringLiteral("节点编辑器会话无法安全更新"));
    if (!grant.expiresAt.isValid() || grant.expiresAt.toUTC() <= now)
        return fail(QStringLiteral("节点编辑器授权已过期"));
    QString message;
    if (!validateRemoteSession(grant, &message))
        return fail(message);

    // Compared before the assignments below overwrite the old values.
    const bool sameUrl = grant.remoteWsUrl == m_remoteWsUrl;
    const bool sameTicket = grant.remoteTicket == m_remoteTicket;

    m_grant = grant.grant.trimmed();
    m_expiresAt = grant.expiresAt;
    m_modes = withoutDuplicates(grant.modes);
    m_remoteWsUrl = grant.remoteWsUrl;
    m_remoteTicket = grant.remoteTicket;
    m_remoteExpiresAt = grant.remoteExpiresAt;

    // Only the game's pending credential follows the renewed grant; the
    // editor gets a new one each time the page is opened.
    const QDateTime deadline = qMin(m_expiresAt.toUTC(), now.addSecs(kResumeLifetimeSecs));
    // Once the game has claimed its ticket, the resume token is what it can come back with; before
    // that it is the ticket. Only the one in use is extended.
    if (m_gameTicketClaimed && !m_gameResumeToken.isEmpty())
        m_gameResumeExpiresAt = deadline;
    else if (!m_gameTicketClaimed && !m_gameTicket.isEmpty())
        m_gameTicketExpiresAt = deadline;

    armAccessExpiry();

    // The new grant has no broker, so the pending reconnect is stopped as well; otherwise it would
    // call connectUpstream() later.
    if (m_remoteWsUrl.isEmpty()) {
        m_reconnectTimer.stop();
        dropUpstream();
        m_upstreamAuthenticated = false;
        m_upstreamPeerConnected = false;
        m_upstreamResumeToken.clear();
    } else if (!sameUrl) {
        dropUpstream();
        m_upstreamAuthenticated = false;
        m_upstreamPeerConnected = false;
        m_upstreamResumeToken.clear();
        // An authenticated connection does not need the new ticket, and with an unchanged ticket a
        // new attempt would gain nothing.
        connectUpstream();
    } else if (m_upstreamAuthenticated || sameTicket) {
        // The live connection stays.
    } else {
        dropUpstream();
        m_upstreamResumeToken.clear();
        connectUpstream();
    }
    return true;
}

// Needs both servers and both tickets, so it is false while start() is still working and after
// stop().
bool NodeEditorLocalServer::isRunning() const
{
    return m_pageServer.isListening() && m_bridgeServer->isListening() && !m_editorTicket.isEmpty()
        && !m_gameTicket.isEmpty();
}

QUrl NodeEditorLocalServer::pageUrl() const
{
    if (!m_pageServer.isListening())
        return {};
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_pageServer.serverPort()));
}

QUrl NodeEditorLocalServer::bridgeUrl() const
{
    if (!m_bridgeServer->isListening())
        return {};
    return QUrl(QStringLiteral("ws://127.0.0.1:%1%2")
                    .arg(m_bridgeServer->serverPort())
                    .arg(QLatin1StringView(kBridgePath)));
}

// Not cleared by stop(), so one call holds for later sessions too.
void NodeEditorLocalServer::setUpstreamTrust(const QUrl &origin, TrustedRoots roots)
{
    m_upstreamTrustOrigin = origin;
    m_upstreamTrustRoots = std::move(roots);
}

// Replaces any earlier wait, so it can be called again after each change of m_expiresAt.
void NodeEditorLocalServer::armAccessExpiry()
{
    m_accessExpiryTimer.stop();
    if (!m_expiresAt.isValid())
        return;
    const qint64 remaining = QDateTime::currentDateTimeUtc().msecsTo(m_expiresAt.toUTC());
    // The largest int is about 24.8 days in milliseconds. For a 30-day grant the timer fires after
    // that time and endAccess() arms it for the rest.
    if (remaining > 0) {
        // QTimer takes an int; a longer wait is re-armed when it fires early.
        m_accessExpiryTimer.start(int(qMin<qint64>(remaining, std::numeric_limits<int>::max())));
        return;
    }
    // The build check can take long enough for a short grant to run out.
    QTimer::singleShot(0, this, [this] {
        if (!m_stopping)
            endAccess();
    });
}

// Checks the clock again, because the timer may have fired early or the grant may have been
// renewed meanwhile.
void NodeEditorLocalServer::endAccess()
{
    if (m_expiresAt.isValid() && QDateTime::currentDateTimeUtc() < m_expiresAt.toUTC()) {
        armAccessExpiry();
        return;
    }
    // Stopped before the signal, so a receiver already finds isRunning() false and may start a new
    // session.
    stop();
    emit accessExpired();
}

// Forgets the website commands and the state of the current patch. m_offlineQueue is left alone,
// so queued commands survive a change of game.
void NodeEditorLocalServer::resetOfflineExchange()
{
    m_platformCommands.clear();
    m_pendingPatchId.clear();
    m_patchCommandIds.clear();
    m_handledCommandIds.clear();
    m_supersededLocalIds.clear();
    m_supersededPlatformIds.clear();
}

// Both counters only go up. A request made under generation 4 no longer matches once this has made
// it 5, even if mission, scene and slot are the same again.
void NodeEditorLocalServer::resetGameSession()
{
    ++m_gameGeneration;
    ++m_contextGeneration;
    m_missionKey.clear();
    m_sceneName.clear();
    m_sessionGeneration.clear();
    m_slotIndex = -1;
    resetOfflineExchange();
}

// The arguments are the values from when the request was made. Any difference means that the game
// or its context has changed since, and the late answer is dropped silently.
void NodeEditorLocalServer::deliverOfflinePatchIfCurrent(quint64 gameGeneration, quint64 contextGeneration,
                                                         const QString &missionKey, const QString &sceneName,
                                                         int slotIndex)
{
    if (!isRunning() || !m_gameSocket || gameGeneration != m_gameGeneration
        || contextGeneration != m_contextGeneration || missionKey.trimmed() != m_missionKey
        || sceneName.trimmed() != m_sceneName || slotIndex != m_slotIndex)
        return;
    sendOfflinePatch();
}
