// Node editor server: admission to the WebSocket control bridge, the hello
// handshake with one-time tickets and resume tokens, one peer per role, and
// the replacement of a role's session.
#include "servers/nodeeditorlocalserver.h"

#include "platform/localpeer.h"
#include "servers/localrequestgate.h"
#include "servers/nodeeditorvalidators.h"

#include <QJsonDocument>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <utility>

namespace {

// These names are dynamic properties on the socket itself, so a connection's state stays with it
// after its role slot is cleared; handlePeerDisconnected depends on that for a game that was
// replaced.
constexpr const char *kAuthenticatedProperty = "nodeEditorAuthenticated";
constexpr const char *kRoleProperty = "nodeEditorRole";
constexpr const char *kCapabilitiesProperty = "nodeEditorCapabilities";
// Set once the launcher has decided to close a socket; its later messages
// are not routed any more.
constexpr const char *kClosingProperty = "nodeEditorClosing";
// Counted from the moment the connection is accepted, not from its first message.
constexpr int kHelloTimeoutMs = 5000;
// A peer that never answers a close is cut off after this.
constexpr int kCloseGraceMs = 5000;
// A ticket runs from the replaceSession call that issues it; a resume token runs from the hello
// that earned it and is cut short if access as a whole ends sooner.
constexpr qint64 kTicketLifetimeSecs = 120;
constexpr qint64 kResumeLifetimeSecs = 600;
constexpr int kMaxCapabilities = 16;

} // namespace

// Fills eight 32-bit words, 32 bytes or 256 bits, and encodes them as 43 characters of URL-safe
// base64 without padding, so the secret needs no escaping in an address. Tickets and resume tokens
// both come from here.
QString NodeEditorLocalServer::newSessionSecret()
{
    // QRandomGenerator::system() reads the operating system's secure source.
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char *>(words), sizeof(words));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

void NodeEditorLocalServer::sendJson(QWebSocket *socket, const QJsonObject &message)
{
    if (socket)
        socket->sendTextMessage(QString::fromUtf8(toCompactJson(message)));
}

// The first call decides the code and reason the peer sees; later calls for the same socket return
// at once. The mark is set before close() so that messages still arriving during the closing
// handshake are already dropped by dispatchText.
void NodeEditorLocalServer::closePeer(QWebSocket *socket, int code, const QString &reason)
{
    if (!socket || socket->property(kClosingProperty).toBool())
        return;
    socket->setProperty(kClosingProperty, true);
    socket->close(QWebSocketProtocol::CloseCode(code), reason);
    // The socket is the timer's context, so if it is deleted within the grace period the lambda
    // never runs on a dangling pointer.
    QTimer::singleShot(kCloseGraceMs, socket, [socket] { socket->abort(); });
}

bool NodeEditorLocalServer::isClosingPeer(const QWebSocket *socket)
{
    return socket && socket->property(kClosingProperty).toBool();
}

void NodeEditorLocalServer::checkBridgeOrigin(QWebSocketCorsAuthenticator *authenticator)
{
    QString expected;
    if (m_pageServer.isListening())
        expected = QStringLiteral("http://127.0.0.1:%1").arg(m_pageServer.serverPort());
    const QString origin = authenticator->origin();
    const bool allowed = origin.isEmpty() || (!expected.isEmpty() && origin == expected);
    if (!allowed) {
        qCWarning(lcLocalServers).noquote().nospace()
            << "Node editor bridge: refused a connection from the page of another origin ("
            << printableForLog(origin.toUtf8()) << ')';
    }
    authenticator->setAllowed(allowed);
}

// Takes every pending connection, checks where it came from and which address it asked for, then
// parks it as a waiting peer. Nothing is granted here: a socket gains a role only when handleHello
// accepts its first message.
void NodeEditorLocalServer::acceptBridgeConnections()
{
    while (m_bridgeServer->hasPendingConnections()) {
        QWebSocket *socket = m_bridgeServer->nextPendingConnection();
        if (!socket)
            break;
        // The WebSocket server is the parent of the sockets it hands out; taking them over keeps
        // their lifetime from hanging on that object.
        socket->setParent(this);
        // The bridge is asked for by exactly the address the page and the game
        // are given, so a name pointed at this computer reaches nothing.
        const QByteArray host = socket->request().rawHeader("Host");
        const bool hostNamesBridge = host == "127.0.0.1:" + QByteArray::number(m_bridgeServer->serverPort());
        // Any user of this computer reaches the loopback address: only this
        // user's programs (the browser, the game) may even try a ticket.
        const LocalPeer peer =
            localPeerOf(socket->localAddress(), socket->localPort(), socket->peerAddress(), socket->peerPort());
        // Any answer other than ThisUser is refused below; OtherUser merely gets its own log line.
        const bool ownUser = peer == LocalPeer::ThisUser;
        if (peer == LocalPeer::OtherUser) {
            qCWarning(lcLocalServers).noquote().nospace()
                << "Node editor bridge: refused a connection of another user of this computer";
        }
        if (!ownUser || !socket->peerAddress().isLoopback() || !hostNamesBridge
            || socket->requestUrl().path(QUrl::FullyDecoded) != QLatin1StringView(kBridgePath)) {
            if (!hostNamesBridge) {
                qCWarning(lcLocalServers).noquote().nospace()
                    << "Node editor bridge: refused a connection for another server (Host "
                    << printableForLog(host) << ')';
            }
            // A refused socket gets no message handlers and never enters the waiting list, so this
            // connection is what frees it. It has to be made before closePeer starts the close.
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            closePeer(socket, 1008, QStringLiteral("invalid bridge endpoint"));
            continue;
        }
        // Set before the message handlers are connected, so that a peer without a ticket cannot
        // make the launcher buffer more than this.
        socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        socket->setProperty(kAuthenticatedProperty, false);
        // Room is made before the append, so the new socket cannot be the one pushed out and the
        // list stays within kMaxWaitingPeers.
        makeRoomForWaitingPeer();
        m_waitingPeers.append(socket);

        // The timer is a child of the socket and dies with it. handleHello finds it again by its
        // object name, so the two strings must stay the same.
        auto *helloTimer = new QTimer(socket);
        helloTimer->setObjectName(QStringLiteral("helloTimer"));
        helloTimer->setSingleShot(true);
        connect(helloTimer, &QTimer::timeout, socket, [socket] {
            if (!socket->property(kAuthenticatedProperty).toBool())
                closePeer(socket, 1008, QStringLiteral("hello timeout"));
        });
        helloTimer->start(kHelloTimeoutMs);

        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { dispatchText(socket, text); });
        connect(socket, &QWebSocket::binaryMessageReceived, socket, [socket] {
            closePeer(socket, 1003, QStringLiteral("JSON text messages required"));
        });
        // Deletion is deferred because this runs inside a signal of the same socket.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            handlePeerDisconnected(socket);
            socket->deleteLater();
        });
    }
}

// Nothing leaves the waiting list at the moment it authenticates, closes or is destroyed; such
// entries are dropped here, before the list is counted. The QPointer turns null for a destroyed
// socket, which is why that is tested first.
void NodeEditorLocalServer::forgetFinishedWaitingPeers()
{
    m_waitingPeers.removeIf([](const QPointer<QWebSocket> &peer) {
        return !peer || peer->property(kAuthenticatedProperty).toBool() || isClosingPeer(peer);
    });
}

// Evicts from the front, where the longest waiting peer stands. It aborts instead of closing,
// since a closing handshake would keep the connection for as long as the peer delays its answer.
void NodeEditorLocalServer::makeRoomForWaitingPeer()
{
    forgetFinishedWaitingPeers();
    while (m_waitingPeers.size() >= kMaxWaitingPeers) {
        const QPointer<QWebSocket> oldest = m_waitingPeers.takeFirst();
        if (oldest)
            oldest->abort();
    }
}

void NodeEditorLocalServer::closeWaitingPeers()
{
    // The member is emptied before the first abort, so handlers that run because of an abort see
    // an empty list and cannot disturb this loop.
    const QList<QPointer<QWebSocket>> peers = std::exchange(m_waitingPeers, {});
    for (const QPointer<QWebSocket> &peer : peers) {
        if (peer)
            peer->abort();
    }
}

// The authenticated property selects the state: until hello succeeds every text is taken as a
// hello, afterwards every text is a control message. A second hello is therefore never parsed as
// one.
void NodeEditorLocalServer::dispatchText(QWebSocket *socket, const QString &text)
{
    if (isClosingPeer(socket))
        return;
    if (socket->property(kAuthenticatedProperty).toBool())
        routeControlMessage(socket, text);
    else
        handleHello(socket, text);
}

// Tolerant by design of its result: anything that is not an array gives an empty list, and bad or
// repeated elements are skipped instead of failing the hello. With valid names, ["a", "a", 5, "b"]
// becomes ["a", "b"].
QStringList NodeEditorLocalServer::parseCapabilities(const QJsonValue &value)
{
    QStringList capabilities;
    if (!value.isArray())
        return capabilities;
    for (const QJsonValue &element : value.toArray()) {
        // Counts accepted names, so skipped elements do not use up the limit.
        if (capabilities.size() >= kMaxCapabilities)
            break;
        if (!element.isString())
            continue;
        const QString name = element.toString();
        if (!isSafeIdentifier(name, 64) || capabilities.contains(name))
            continue;
        capabilities.append(name);
    }
    return capabilities;
}

QJsonArray NodeEditorLocalServer::capabilitiesArray(QObject *socket)
{
    if (!socket)
        return {};
    return QJsonArray::fromStringList(socket->property(kCapabilitiesProperty).toStringList());
}

QWebSocket *NodeEditorLocalServer::otherPeer(QObject *socket) const
{
    // The null test matters: a null socket would otherwise equal an empty editor slot and return
    // the game as its partner.
    if (socket && socket == m_editorSocket.data())
        return m_gameSocket.data();
    if (socket && socket == m_gameSocket.data())
        return m_editorSocket.data();
    return nullptr;
}

// Admits a waiting socket to a role. All checks come before any member is changed, so a failed
// hello leaves an unclaimed ticket usable on a new connection.
void NodeEditorLocalServer::handleHello(QWebSocket *socket, const QString &text)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    const QJsonObject hello = document.isObject() ? document.object() : QJsonObject();
    // A field that is absent or of another type reads as empty. Malformed JSON thus yields an
    // empty role and fails the same check as a wrong one.
    const auto stringOf = [&hello](const char *key) {
        const QJsonValue value = hello.value(QLatin1StringView(key));
        return value.isString() ? value.toString() : QString();
    };

    const QString role = stringOf("role");
    QString ticket = stringOf("ticket");
    if (ticket.isEmpty())
        ticket = stringOf("sessionTicket");
    const QString resumeToken = stringOf("resumeToken");
    const QStringList capabilities = parseCapabilities(hello.value(QStringLiteral("capabilities")));

    const bool editor = role == QLatin1String("editor");
    const bool roleValid = editor || role == QLatin1String("game");
    const QDateTime now = QDateTime::currentDateTimeUtc();

    bool ticketPassed = false;
    bool resumePassed = false;
    if (roleValid) {
        // The claimed flag makes the two secrets exclusive: before the first hello only the ticket
        // counts, afterwards only the resume token. The isEmpty tests keep an absent field from
        // matching a secret that is not set.
        const bool claimed = editor ? m_editorTicketClaimed : m_gameTicketClaimed;
        const QString &roleTicket = editor ? m_editorTicket : m_gameTicket;
        const QDateTime &ticketExpiry = editor ? m_editorTicketExpiresAt : m_gameTicketExpiresAt;
        const QString &roleResume = editor ? m_editorResumeToken : m_gameResumeToken;
        const QDateTime &resumeExpiry = editor ? m_editorResumeExpiresAt : m_gameResumeExpiresAt;
        ticketPassed = !claimed && !roleTicket.isEmpty() && ticketExpiry.isValid() && ticketExpiry > now
            && constantTimeEquals(ticket.toUtf8(), roleTicket.toUtf8());
        resumePassed = claimed && !roleResume.isEmpty() && resumeExpiry.isValid() && resumeExpiry > now
            && constantTimeEquals(resumeToken.toUtf8(), roleResume.toUtf8());
    }
    // A role that still has a socket is refused even with the right token; a resume works only
    // once the old connection has left the slot.
    const bool roleFree = roleValid && !(editor ? m_editorSocket : m_gameSocket);
    if (parseError.error != QJsonParseError::NoError || stringOf("type") != QLatin1String("hello") || !roleValid
        || stringOf("protocol") != QLatin1StringView(kProtocol) || !(ticketPassed || resumePassed) || !roleFree) {
        // One reason for every cause, so a prober learns nothing.
        closePeer(socket, 1008, QStringLiteral("invalid or already claimed session"));
        return;
    }
    // Tested after the secrets, so only a peer that proved itself is told that access has expired.
    if (m_expiresAt.isValid() && m_expiresAt.toUTC() <= now) {
        closePeer(socket, 1008, QStringLiteral("access expired"));
        return;
    }

    // Each accepted hello issues a new resume token and overwrites the old one, so a token works
    // for one reconnect.
    const QString newToken = newSessionSecret();
    // Resuming must not outlast access itself: with 240 seconds of access left the token lasts 240
    // seconds, not 600.
    const QDateTime resumeExpiry = qMin(m_expiresAt.toUTC(), now.addSecs(kResumeLifetimeSecs));
    if (editor) {
        m_editorSocket = socket;
        if (ticketPassed)
            m_editorTicketClaimed = true;
        m_editorResumeToken = newToken;
        m_editorResumeExpiresAt = resumeExpiry;
    } else {
        m_gameSocket = socket;
        if (ticketPassed)
            m_gameTicketClaimed = true;
        m_gameResumeToken = newToken;
        m_gameResumeExpiresAt = resumeExpiry;
        resetGameSession();
    }

    // From here on dispatchText sends this socket's messages to routeControlMessage.
    socket->setProperty(kAuthenticatedProperty, true);
    socket->setProperty(kRoleProperty, role);
    socket->setProperty(kCapabilitiesProperty, capabilities);
    if (auto *helloTimer = socket->findChild<QTimer *>(QStringLiteral("helloTimer")))
        helloTimer->stop();

    // otherPeer recognizes the socket by its slot, so this only works after the slot was assigned
    // above.
    QWebSocket *other = otherPeer(socket);
    sendJson(socket, QJsonObject{
                         {QStringLiteral("type"), QStringLiteral("hello.ack")},
                         {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                         {QStringLiteral("role"), QStringLiteral("broker")},
                         {QStringLiteral("resumeToken"), newToken},
                         {QStringLiteral("resumeExpiresAt"), resumeExpiry.toString(Qt::ISODateWithMs)},
                         {QStringLiteral("peerConnected"), other != nullptr},
                         {QStringLiteral("peerCapabilities"), capabilitiesArray(other)},
                         {QStringLiteral("pendingOfflineCommands"), pendingOfflineCommandCount()},
                     });

    // Sent after the acknowledgement, so a new peer sees hello.ack before its first broker.peer
    // message.
    notifyPeerStates();
    if (!editor)
        syncUpstreamCapabilities();
    emit peerStateChanged();
}

// Tells each connected side about the other one. An empty slot is reported as connected false with
// no capabilities.
void NodeEditorLocalServer::notifyPeerStates()
{
    const auto notice = [](const char *role, QWebSocket *peer) {
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("broker.peer")},
                           {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                           {QStringLiteral("role"), QLatin1String(role)},
                           {QStringLiteral("connected"), peer != nullptr},
                           {QStringLiteral("peerCapabilities"), capabilitiesArray(peer)}};
    };
    const QJsonObject aboutGame = notice("game", m_gameSocket.data());
    const QJsonObject aboutEditor = notice("editor", m_editorSocket.data());
    if (m_editorSocket)
        sendJson(m_editorSocket.data(), aboutGame);
    if (m_gameSocket)
        sendJson(m_gameSocket.data(), aboutEditor);
}

// Slots are compared by pointer, so the late disconnect of a replaced socket does not clear its
// successor's slot. A socket that never passed hello matches no slot and has no role; for it only
// the notices go out.
void NodeEditorLocalServer::handlePeerDisconnected(QObject *socket)
{
    if (socket == m_editorSocket.data())
        m_editorSocket.clear();
    if (socket == m_gameSocket.data())
        m_gameSocket.clear();
    // Keyed on the role the socket earned, so a replaced game counts too.
    if (socket->property(kRoleProperty).toString() == QLatin1String("game")) {
        m_contextRequestTimer.stop();
        resetGameSession();
        syncUpstreamCapabilities();
    }
    notifyPeerStates();
    emit peerStateChanged();
}

bool NodeEditorLocalServer::replaceEditorSession()
{
    return replaceSession(true);
}

bool NodeEditorLocalServer::replaceGameSession()
{
    return replaceSession(false);
}

// Returns false and changes nothing while the server is not running. Otherwise it revokes both
// secrets of the role and issues a fresh ticket, so the old peer cannot come back with its resume
// token.
bool NodeEditorLocalServer::replaceSession(bool editor)
{
    if (!isRunning())
        return false;
    QPointer<QWebSocket> &slot = editor ? m_editorSocket : m_gameSocket;
    if (QWebSocket *socket = slot.data()) {
        // The slot is free at once, before the old socket has finished closing.
        slot.clear();
        closePeer(socket, 1000,
                  editor ? QStringLiteral("editor session replaced") : QStringLiteral("game session replaced"));
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Ticket, expiry and claimed flag change together, since handleHello accepts a ticket only
    // while the flag is false. A ticket issued at second 0 and used at second 100 gives a resume
    // token good until second 700, if access lasts that long.
    if (editor) {
        m_editorTicket = newSessionSecret();
        m_editorTicketExpiresAt = now.addSecs(kTicketLifetimeSecs);
        m_editorResumeToken.clear();
        m_editorResumeExpiresAt = QDateTime();
        m_editorTicketClaimed = false;
    } else {
        m_gameTicket = newSessionSecret();
        m_gameTicketExpiresAt = now.addSecs(kTicketLifetimeSecs);
        m_gameResumeToken.clear();
        m_gameResumeExpiresAt = QDateTime();
        m_gameTicketClaimed = false;
    }
    // The remaining peer learns here that its partner is gone, without waiting for the old socket
    // to finish closing.
    notifyPeerStates();
    emit peerStateChanged();
    return true;
}
