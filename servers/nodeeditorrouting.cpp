// Node editor server: routing of the messages of authenticated local peers,
// by the role each earned at its hello and by the message type.
#include "servers/nodeeditorlocalserver.h"

#include "servers/nodeeditorvalidators.h"

#include <QJsonDocument>
#include <QWebSocket>

namespace {

// Routes each text from a local peer by the role stored on its socket, then by message type.
// routeControlMessage checks JSON and protocol first; editor requests then go to the game or get
// an answer on the spot, while game messages are either consumed here or fanned out to the local
// editor and the authenticated upstream. Malformed messages close the peer, whereas an invalid
// device command only earns a command.rejected reply. The helpers commandIdOf and commandRejected
// also serve the upstream path.
constexpr const char *kRoleProperty = "nodeEditorRole";

// Lists what a game may send onward to editors. offline.context and offline.patch.applied are
// absent because routeControlMessage handles them before this check. The match is exact and
// case-sensitive.
bool isGameResponseType(const QString &type)
{
    static const QStringList types{
        QStringLiteral("command.accepted"),      QStringLiteral("command.rejected"),
        QStringLiteral("command.completed"),     QStringLiteral("device.state.delta"),
        QStringLiteral("layout.snapshot.begin"), QStringLiteral("layout.snapshot.chunk"),
        QStringLiteral("layout.snapshot.end"),   QStringLiteral("layout.snapshot.rejected")};
    return types.contains(type);
}

} // namespace

// Yields an empty string when the id is missing, not a string or blank, so callers can judge it by
// length alone.
QString NodeEditorLocalServer::commandIdOf(const QJsonObject &object)
{
    const QJsonValue id = object.value(QStringLiteral("commandId"));
    return id.isString() ? id.toString().trimmed() : QString();
}

// The id may be empty, since callers fill it from a message that has just failed validation.
QJsonObject NodeEditorLocalServer::commandRejected(const QString &commandId, const QString &reasonCode,
                                                   const QString &message)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("command.rejected")},
                       {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                       {QStringLiteral("commandId"), commandId},
                       {QStringLiteral("reasonCode"), reasonCode},
                       {QStringLiteral("message"), message}};
}

// Checks the type first, then only what that family needs: command responses an id of 1 to 128
// characters after trimming, snapshot messages the full rules for the game role. A
// device.state.delta passes on its type alone.
bool NodeEditorLocalServer::validateGameMessage(const QJsonObject &message, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QString type = message.value(QStringLiteral("type")).toString();
    if (!isGameResponseType(type))
        return fail(QStringLiteral("message type is not allowed for game"));
    if (type.startsWith(QLatin1String("command."))) {
        const qsizetype length = commandIdOf(message).size();
        if (length < 1 || length > 128)
            return fail(QStringLiteral("game response commandId is invalid"));
    }
    if (type.startsWith(QLatin1String("layout.snapshot.")))
        return validateLayoutSnapshotMessage(message, QStringLiteral("game"), error);
    return true;
}

void NodeEditorLocalServer::routeControlMessage(QWebSocket *peer, const QString &text)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // Text that is not a JSON object closes with 1007, for unusable data; breaches of the bridge's
    // own rules close with 1008.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        closePeer(peer, 1007, QStringLiteral("valid JSON object required"));
        return;
    }
    const QJsonObject message = document.object();
    const QJsonValue typeValue = message.value(QStringLiteral("type"));
    // A type that is not a string becomes empty, matches no branch below, and so ends in the
    // refusal for the peer's role.
    const QString type = typeValue.isString() ? typeValue.toString() : QString();
    const QString role = peer->property(kRoleProperty).toString();
    const QJsonValue protocol = message.value(QStringLiteral("protocol"));
    // Checked on every message, not just at the hello, and before any routing by role.
    if (!protocol.isString() || protocol.toString() != QLatin1String(kProtocol)) {
        closePeer(peer, 1008, QStringLiteral("protocol is required on every message"));
        return;
    }

    if (role == QLatin1String("editor")) {
        if (type == QLatin1String("layout.snapshot.request")) {
            QString error;
            if (!validateLayoutSnapshotMessage(message, role, &error)) {
                closePeer(peer, 1008, error);
                return;
            }
            // The validated text goes on unchanged. With no game connected the editor is answered
            // at once under its own requestId, so it need not wait for a reply that cannot come.
            if (m_gameSocket)
                m_gameSocket->sendTextMessage(text);
            else
                sendJson(peer, layoutSnapshotRejected(message.value(QStringLiteral("requestId")).toString(),
                                                      QStringLiteral("game_unavailable"),
                                                      QStringLiteral("游戏未连接，无法同步当前关卡布局。")));
        } else if (type == QLatin1String("device.command")) {
            QJsonObject sanitised;
            QString error;
            // Unlike a bad snapshot request, a bad command keeps the connection open, and the
            // editor learns the reason through the rejection.
            if (!validateDeviceCommand(message, &sanitised, &error)) {
                sendJson(peer, commandRejected(commandIdOf(message), QStringLiteral("invalid_command"), error));
                return;
            }
            // Only the rebuilt command reaches the game, never the received text.
            if (m_gameSocket) {
                sendJson(m_gameSocket.data(), sanitised);
                return;
            }
            if (!enqueueOfflineCommand(peer, sanitised, &error))
                sendJson(peer, commandRejected(commandIdOf(message), QStringLiteral("offline_queue_failed"), error));
        } else {
            closePeer(peer, 1008, QStringLiteral("message type is not allowed for editor"));
        }
        return;
    }

    if (role == QLatin1String("game")) {
        // Both offline types concern only the server and its queue, so they return before the
        // forwarding below and no editor sees them.
        if (type == QLatin1String("offline.context")) {
            applyOfflineContext(peer, message);
            return;
        }
        QString error;
        if (type == QLatin1String("offline.patch.applied")) {
            if (!validateOfflinePatchAck(message, &error))
                closePeer(peer, 1008, error);
            return;
        }
        if (!validateGameMessage(message, &error)) {
            closePeer(peer, 1008, error);
            return;
        }
        // Only a JSON true counts; the string "true" or a missing field reads as false. Live
        // completions therefore leave the offline queue untouched.
        if (type == QLatin1String("command.completed")
            && message.value(QStringLiteral("appliedOffline")).toBool(false))
            markOfflineCommandApplied(commandIdOf(message));
        // Each response goes to both sides, whichever of them asked, because the server keeps no
        // record of who sent a request.
        if (m_editorSocket)
            m_editorSocket->sendTextMessage(text);
        // Before the broker has acknowledged the hello, a game message would arrive in the middle
        // of the handshake, so an open socket is not enough.
        if (m_upstreamAuthenticated && m_upstreamSocket)
            m_upstreamSocket->sendTextMessage(text);
    }
}
