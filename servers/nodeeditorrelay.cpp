// Node editor server: the relay from the local game to the platform's remote
// broker, so that an editor elsewhere can reach the game. The launcher speaks
// for the game on the upstream connection.
#include "servers/nodeeditorlocalserver.h"

#include "servers/nodeeditorvalidators.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QWebSocket>

namespace {

// Keeps one outgoing WebSocket to the remote broker while a game is connected locally, and carries
// messages down to that game. connectUpstream opens the socket, sendUpstreamHello presents a
// ticket or resume token, and handleUpstreamMessage takes nothing but the answer to that hello
// until the session is acknowledged. When the socket ends, handleUpstreamDisconnected resets the
// state and scheduleReconnect arms m_reconnectTimer with a growing delay. m_upstreamSocket marks
// the current connection, and the hello, text and disconnect handlers compare against it so that a
// replaced socket cannot disturb its successor.
constexpr const char *kCapabilitiesProperty = "nodeEditorCapabilities";
constexpr const char *kUpstreamEndedProperty = "nodeEditorUpstreamEnded";
constexpr int kMinRemoteTicket = 32;
constexpr int kMaxRemoteTicket = 2048;

// Pins the scheme and the exact bridge path but leaves host and port open. User info, query and
// fragment must be absent, so credentials travel in the hello and not in the URL.
bool isValidBrokerUrl(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("wss") && !url.host(QUrl::FullyDecoded).isEmpty()
        && url.path(QUrl::FullyDecoded) == QLatin1StringView(NodeEditorLocalServer::kBridgePath)
        && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

// Counts characters after trimming, so padding cannot lift a short ticket over the limit: 31
// fails, 32 and 2048 pass, 2049 fails. Resume tokens in an acknowledgement are held to the same
// bounds.
bool hasRemoteTicketLength(const QString &ticket)
{
    const qsizetype length = ticket.trimmed().size();
    return length >= kMinRemoteTicket && length <= kMaxRemoteTicket;
}

} // namespace

// A grant with neither URL nor ticket is valid and simply has no remote side. As soon as one of
// them is set, URL, ticket and a future expiry must all be good; a URL without a ticket fails.
bool NodeEditorLocalServer::validateRemoteSession(const NodeEditorGrant &grant, QString *error) const
{
    if (grant.remoteWsUrl.isEmpty() && grant.remoteTicket.isEmpty())
        return true;
    if (isValidBrokerUrl(grant.remoteWsUrl) && hasRemoteTicketLength(grant.remoteTicket)
        && grant.remoteExpiresAt.isValid() && grant.remoteExpiresAt.toUTC() > QDateTime::currentDateTimeUtc())
        return true;
    if (error)
        *error = QStringLiteral("节点编辑器远程桥会话配置无效");
    return false;
}

// May be called repeatedly: it returns while a socket exists, whether still connecting or already
// open, so there is at most one current upstream connection.
void NodeEditorLocalServer::connectUpstream()
{
    if (m_stopping || !isRunning())
        return;
    if (!m_gameSocket || m_upstreamSocket || m_remoteWsUrl.isEmpty())
        return;
    // An expired session would be refused anyway, so a fresh one is requested and no socket is
    // created.
    if (!m_remoteExpiresAt.isValid() || m_remoteExpiresAt.toUTC() <= QDateTime::currentDateTimeUtc()) {
        emit remoteSessionRefreshRequested();
        return;
    }

    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, this);
    // Stored before any handler can run, because the handlers recognise the current connection by
    // this pointer.
    m_upstreamSocket = socket;
    socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    // The frame limit alone would not do, since a message can be split over many frames.
    socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    // The extra roots apply only when host and port both match the origin they belong to.
    // port(443) fills in the default, so a URL without a port equals one with an explicit 443.
    if (m_upstreamTrustRoots && m_upstreamTrustOrigin.host() == m_remoteWsUrl.host()
        && m_upstreamTrustOrigin.port(443) == m_remoteWsUrl.port(443)) {
        if (const QList<QSslCertificate> roots = m_upstreamTrustRoots(); !roots.isEmpty()) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            // Added to the default configuration, so the system's own roots stay in force beside
            // them.
            tls.addCaCertificates(roots);
            socket->setSslConfiguration(tls);
        }
    }

    connect(socket, &QWebSocket::connected, this, [this, socket] { sendUpstreamHello(socket); });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        // Texts of a replaced or stopped connection are dropped, and so are
        // those the broker still sends after the launcher closed it.
        if (socket == m_upstreamSocket.data() && !isClosingPeer(socket))
            handleUpstreamMessage(text);
    });
    connect(socket, &QWebSocket::binaryMessageReceived, socket, [socket] {
        closePeer(socket, 1003, QStringLiteral("JSON text messages required"));
    });
    // A connection that never opens reports an error but no disconnect; both
    // end here, once.
    const auto ended = [this, socket] {
        if (socket->property(kUpstreamEndedProperty).toBool())
            return;
        // Set before the handler runs, so that a second signal from the same socket finds it and
        // returns.
        socket->setProperty(kUpstreamEndedProperty, true);
        handleUpstreamDisconnected(socket);
    };
    connect(socket, &QWebSocket::disconnected, this, ended);
    connect(socket, &QWebSocket::errorOccurred, this, [socket, ended] {
        // Errors on a socket that is not yet unconnected are left to the disconnected signal.
        if (socket->state() == QAbstractSocket::UnconnectedState)
            ended();
    });
    socket->open(m_remoteWsUrl);
}

// Runs once the socket is open. The game may have left while it was connecting; then there is
// nobody to speak for and the upstream is stopped.
void NodeEditorLocalServer::sendUpstreamHello(QWebSocket *socket)
{
    if (socket != m_upstreamSocket.data())
        return;
    if (!m_gameSocket) {
        stopUpstream();
        return;
    }
    // Remembers the list the broker is told, which syncUpstreamCapabilities later compares with
    // the game's current one.
    m_upstreamCapabilities = m_gameSocket->property(kCapabilitiesProperty).toStringList();
    QJsonObject hello{{QStringLiteral("type"), QStringLiteral("hello")},
                      {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                      {QStringLiteral("role"), QStringLiteral("game")},
                      {QStringLiteral("capabilities"), QJsonArray::fromStringList(m_upstreamCapabilities)}};
    // The token wins over the ticket because the ticket is cleared after the first
    // acknowledgement; later connections have only the token to present.
    if (!m_upstreamResumeToken.isEmpty())
        hello.insert(QStringLiteral("resumeToken"), m_upstreamResumeToken);
    else
        hello.insert(QStringLiteral("ticket"), m_remoteTicket);
    sendJson(socket, hello);
}

// Accepts an acknowledgement only if it names the game role and this grant, brings a token of
// valid length, and has both expiry times in the future. The session may outlast m_remoteExpiresAt
// by 5 seconds at most: with 12:00:00 stored, 12:00:05 passes and 12:00:06 fails.
bool NodeEditorLocalServer::upstreamAcknowledgementValid(const QJsonObject &message) const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QJsonValue grant = message.value(QStringLiteral("grant"));
    const QJsonValue token = message.value(QStringLiteral("resumeToken"));
    const QDateTime expiresAt = parseJsonTime(message.value(QStringLiteral("expiresAt")));
    const QDateTime resumeExpiresAt = parseJsonTime(message.value(QStringLiteral("resumeExpiresAt")));
    return message.value(QStringLiteral("role")).toString() == QLatin1String("game")
        && message.value(QStringLiteral("role")).isString() && grant.isString()
        && grant.toString().trimmed().toLower() == m_grant.toLower() && token.isString()
        && hasRemoteTicketLength(token.toString()) && expiresAt.isValid() && expiresAt > now
        && m_remoteExpiresAt.isValid() && expiresAt <= m_remoteExpiresAt.toUTC().addSecs(5)
        && resumeExpiresAt.isValid() && resumeExpiresAt > now;
}

void NodeEditorLocalServer::handleUpstreamMessage(const QString &text)
{
    QWebSocket *upstream = m_upstreamSocket.data();
    if (!upstream)
        return;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    const QJsonObject message = document.object();
    if (parseError.error != QJsonParseError::NoError || !document.isObject() || message.isEmpty()
        || message.value(QStringLiteral("protocol")).toString() != QLatin1String(kProtocol)
        || !message.value(QStringLiteral("protocol")).isString()) {
        closePeer(upstream, 1008, QStringLiteral("invalid upstream protocol message"));
        return;
    }
    const QString type = message.value(QStringLiteral("type")).toString();

    // Until the hello is answered, any other message type ends the connection, so no command can
    // reach the game over an unacknowledged session.
    if (!m_upstreamAuthenticated) {
        if (type == QLatin1String("hello.rejected")) {
            // Without this the next hello would present the refused token again.
            m_upstreamResumeToken.clear();
            closePeer(upstream, 1008, QStringLiteral("upstream session rejected"));
            emit remoteSessionRefreshRequested();
        } else if (type == QLatin1String("hello.ack") || type == QLatin1String("hello.accepted")) {
            if (!upstreamAcknowledgementValid(message)) {
                closePeer(upstream, 1008, QStringLiteral("invalid upstream resume token"));
                emit remoteSessionRefreshRequested();
                return;
            }
            m_upstreamResumeToken = message.value(QStringLiteral("resumeToken")).toString().trimmed();
            m_remoteTicket.clear(); // used once
            m_upstreamAuthenticated = true;
            m_upstreamPeerConnected = message.value(QStringLiteral("peerConnected")).toBool(false);
            // Reset only here and in stopUpstream, not when the socket opens, so a broker that
            // connects but never acknowledges still meets growing delays.
            m_reconnectAttempts = 0;
            emit peerStateChanged();
        } else {
            closePeer(upstream, 1008, QStringLiteral("upstream hello was not acknowledged"));
            emit remoteSessionRefreshRequested();
        }
        return;
    }

    if (type == QLatin1String("broker.peer")) {
        const QJsonValue connected = message.value(QStringLiteral("connected"));
        if (message.value(QStringLiteral("role")).toString() != QLatin1String("editor") || !connected.isBool()) {
            closePeer(upstream, 1008, QStringLiteral("invalid upstream peer state"));
            return;
        }
        m_upstreamPeerConnected = connected.toBool();
        emit peerStateChanged();
    } else if (type == QLatin1String("broker.error")) {
        // These codes are expected in normal operation and need no action; the connection stays
        // open. An unlisted code closes it.
        static const QStringList codes{QStringLiteral("peer_unavailable"), QStringLiteral("peer_backpressure"),
                                       QStringLiteral("relay_failed"), QStringLiteral("invalid_layout_snapshot")};
        const QJsonValue code = message.value(QStringLiteral("code"));
        if (!code.isString() || !codes.contains(code.toString()))
            closePeer(upstream, 1008, QStringLiteral("invalid upstream broker error"));
    } else if (type == QLatin1String("layout.snapshot.request")) {
        QString error;
        if (!validateLayoutSnapshotMessage(message, QStringLiteral("editor"), &error)) {
            closePeer(upstream, 1008, error);
            return;
        }
        // The request is checked but not rebuilt, so the original text is passed on. Without a
        // game the broker gets a rejection under the same requestId.
        if (m_gameSocket)
            m_gameSocket->sendTextMessage(text);
        else
            sendJson(upstream, layoutSnapshotRejected(message.value(QStringLiteral("requestId")).toString(),
                                                      QStringLiteral("game_unavailable"),
                                                      QStringLiteral("游戏未连接，无法同步当前关卡布局。")));
    } else if (type == QLatin1String("device.command")) {
        QJsonObject sanitised;
        QString error;
        if (!validateDeviceCommand(message, &sanitised, &error)) {
            sendJson(upstream, commandRejected(commandIdOf(message), QStringLiteral("invalid_command"), error));
            return;
        }
        // The game receives the rebuilt command, not the received text. If it has just left while
        // the upstream is still open, the command goes to the offline queue instead.
        if (m_gameSocket) {
            sendJson(m_gameSocket.data(), sanitised);
            return;
        }
        if (!enqueueOfflineCommand(upstream, sanitised, &error))
            sendJson(upstream, commandRejected(commandIdOf(message), QStringLiteral("offline_queue_failed"), error));
    } else {
        closePeer(upstream, 1008, QStringLiteral("upstream message type is not allowed"));
    }
}

// Frees the socket in every case, but touches the shared state only if it was still the current
// one. dropUpstream clears the pointer beforehand, so a deliberate stop ends at the comparison.
void NodeEditorLocalServer::handleUpstreamDisconnected(QWebSocket *socket)
{
    socket->deleteLater();
    if (socket != m_upstreamSocket.data())
        return;
    // connectUpstream refuses to start while this is set, so it must be empty before the next
    // attempt.
    m_upstreamSocket.clear();
    m_upstreamAuthenticated = false;
    m_upstreamPeerConnected = false;
    emit peerStateChanged();
    scheduleReconnect();
}

void NodeEditorLocalServer::scheduleReconnect()
{
    if (m_stopping || !isRunning())
        return;
    if (!m_gameSocket || m_remoteWsUrl.isEmpty())
        return;
    // Retrying needs an unexpired session and something to present in the hello. Lacking either,
    // it asks for a new session instead of arming the timer.
    if (!m_remoteExpiresAt.isValid() || m_remoteExpiresAt.toUTC() <= QDateTime::currentDateTimeUtc()
        || (m_upstreamResumeToken.isEmpty() && m_remoteTicket.isEmpty())) {
        emit remoteSessionRefreshRequested();
        return;
    }
    const quint32 attempts = m_reconnectAttempts;
    ++m_reconnectAttempts;
    // The delay doubles from 500 ms: 1000, 2000, 4000, 8000, then 16000 cut to 15000. Capping the
    // shift at 5 keeps it from overflowing on high counts. Up to 200 ms of random delay is added
    // so that many launchers do not return at the same moment.
    const qint64 backoff = qMin<qint64>(500LL << qMin<quint32>(attempts, 5), 15000);
    m_reconnectTimer.start(int(backoff + QRandomGenerator::global()->bounded(201)));
}

void NodeEditorLocalServer::syncUpstreamCapabilities()
{
    if (!m_gameSocket) {
        stopUpstream();
        return;
    }
    const QStringList capabilities = m_gameSocket->property(kCapabilitiesProperty).toStringList();
    if (QWebSocket *upstream = m_upstreamSocket.data()) {
        // The broker learns a new capability list only through a new hello.
        if (capabilities != m_upstreamCapabilities)
            upstream->abort();
        return;
    }
    // A timer already running is left alone, so a capability update does not cut a backoff short.
    if (isRunning() && !m_remoteWsUrl.isEmpty() && !m_reconnectTimer.isActive())
        m_reconnectTimer.start(0);
}

// Ends the connection and forgets its progress, but keeps URL, ticket and resume token, so a later
// connect can resume the session.
void NodeEditorLocalServer::stopUpstream()
{
    m_reconnectTimer.stop();
    m_upstreamAuthenticated = false;
    m_upstreamPeerConnected = false;
    m_upstreamCapabilities.clear();
    m_reconnectAttempts = 0;
    dropUpstream();
}

void NodeEditorLocalServer::dropUpstream()
{
    // Cleared first, so the socket's disconnect schedules nothing.
    if (QWebSocket *upstream = m_upstreamSocket.data()) {
        m_upstreamSocket.clear();
        upstream->abort();
        upstream->deleteLater();
    }
}
