// Node editor routes of the development server: the account's access grant
// with a remote broker session, the commands prepared "on the website" for a
// game context and their acknowledgement, and a small remote broker on
// "/node-editor/ws" that joins the launcher's relay with remote editors.
#include "tools/devplatform/devplatform.h"
#include "tools/devplatform/routegroups.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QHttpServerWebSocketUpgradeResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWebSocket>

#include <cstdio>
#include <memory>

namespace {

using Status = QHttpServerResponse::StatusCode;

// HTTP routes and a web socket broker work on one State, which addNodeEditorRoutes creates and the
// handlers share. accessGrant checks the launcher session and may issue a one-time ticket;
// offlineCommands lists the stored commands of a context, and acknowledge removes those it is told
// were applied. On the web socket, handleHello trades a ticket for a user and role kept on the
// socket; after that handleBrokerText forwards messages between that user's relay and editors
// until handleBrokerDisconnect clears the entry. The state lives in memory, so a restart loses
// tickets and brings back the seed's commands.
constexpr const char *kProtocol = "calder-control.v1";
// Lifetime of a relay ticket and of the remote session it opens, both counted from the access
// reply.
constexpr qint64 kRemoteSessionSecs = 1800;
// Longest life of a resume token; the end of the remote session can cut it shorter.
constexpr qint64 kResumeSecs = 600;
// Checked when a command is added over HTTP. The seed's commands are loaded without the check but
// count towards the limit.
constexpr qsizetype kMaxWebsiteCommands = 256;
constexpr qint64 kMaxMessageBytes = 65536;

// Eight 32-bit words from the system generator are 32 bytes, which give 43 characters of URL-safe
// Base64 without padding, so a ticket needs no escaping in JSON or in an address.
QString secret()
{
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof(words))
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// QJsonObject keeps its keys sorted, so equal members give equal bytes whatever the order of
// insertion. The command digest depends on this.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The value stored under a ticket or token, whose text is the hash key. There is no timer: an
// expired entry stays until someone presents it to takeValid.
struct Credential
{
    QString userId;
    QDateTime expiresAt;
};

// One command prepared on the website, as the platform stores it.
struct WebsiteCommand
{
    QString userId;
    QJsonObject command; // the device command with its digest and times
};

struct State
{
    // Kept in order of arrival, the seed's first; an entry leaves when it is acknowledged.
    QList<WebsiteCommand> commands;
    QHash<QString, Credential> relayTickets;   // one-time, from the access reply
    // Also good for one use: each accepted relay hello hands out a new token.
    QHash<QString, Credential> relayResume;    // resume tokens of relays
    QHash<QString, Credential> editorTickets;  // one-time, for remote editors
    // Set by accessGrant alone, so reconnecting with a resume token does not prolong the session.
    QHash<QString, QDateTime> remoteExpiry;    // user -> end of the remote session
    // One relay per user. The QPointer turns null if the socket is deleted, so readers must test
    // it.
    QHash<QString, QPointer<QWebSocket>> relays;
    // A user can have several remote editors at once, hence the multi-hash.
    QMultiHash<QString, QPointer<QWebSocket>> editors;
};

// The platform's digest of its canonical form of a command: the compact JSON
// of the command without its digest.
QJsonObject withDigest(QJsonObject command)
{
    // An old digest is taken out first, so applying this twice gives the same result. The hash is
    // computed before the insert takes effect and thus does not cover itself.
    command.remove(QStringLiteral("commandDigest"));
    command.insert(QStringLiteral("commandDigest"),
                   QString::fromLatin1(QCryptographicHash::hash(compact(command), QCryptographicHash::Sha256).toHex()));
    return command;
}

// Turns the flat seed or request object into a device command. Only the fields named here are
// taken over, so extras such as "user_name" are dropped; missing texts become empty and a missing
// slot becomes 0. The times are in seconds, and a command expires seven days after createdAt.
QJsonObject websiteCommand(const QJsonObject &seed, const QDateTime &createdAt)
{
    const QString capability = seed.value(QStringLiteral("capability")).toString();
    const QString operation = seed.value(QStringLiteral("operation")).toString();
    QJsonObject command{
        {QStringLiteral("type"), QStringLiteral("device.command")},
        {QStringLiteral("protocol"), QLatin1String(kProtocol)},
        {QStringLiteral("commandId"), seed.value(QStringLiteral("commandId")).toString()},
        {QStringLiteral("missionKey"), seed.value(QStringLiteral("missionKey")).toString()},
        {QStringLiteral("sceneName"), seed.value(QStringLiteral("sceneName")).toString()},
        {QStringLiteral("slotIndex"), seed.value(QStringLiteral("slotIndex")).toInt()},
        {QStringLiteral("target"), QJsonObject{{QStringLiteral("persistentDeviceIds"),
                                                QJsonArray{seed.value(QStringLiteral("deviceId")).toString()}}}},
        {QStringLiteral("capability"), capability},
        {QStringLiteral("operation"), operation},
        {QStringLiteral("createdAt"), double(createdAt.toSecsSinceEpoch())},
        {QStringLiteral("expiresAt"), double(createdAt.addDays(7).toSecsSinceEpoch())},
    };
    // Only this capability carries a value. It follows from the operation: "open" gives "open",
    // and anything else gives "closed".
    if (capability == QLatin1String("switch.position"))
        command.insert(QStringLiteral("value"),
                       operation == QLatin1String("open") ? QStringLiteral("open") : QStringLiteral("closed"));
    // Has to come last, because the digest must cover the optional value too.
    return withDigest(command);
}

// The signed-in player the request speaks for: the "launcherUserId" query
// item with a Bearer token of an open launcher session.
QString authorisedUser(const DevPlatform &platform, const QHttpServerRequest &request)
{
    const QString userId = request.query().queryItemValue(QStringLiteral("launcherUserId"), QUrl::FullyDecoded);
    const QByteArray authorization = request.value("Authorization");
    // The 7 skips "Bearer ". Without that prefix the token is empty. Callers read an empty
    // returned user id as a refusal.
    const QString token = authorization.startsWith("Bearer ") ? QString::fromUtf8(authorization.mid(7)) : QString();
    return platform.isSessionOpen(userId, token) ? userId : QString();
}

QHttpServerResponse unauthorised()
{
    return DevPlatform::error(QStringLiteral("rest_forbidden"), QStringLiteral("启动器会话已失效，请重新登录"),
                              Status::Unauthorized);
}

// A missing level yields an empty object, so an account that is not in the seed, or has an empty
// entry, comes back empty and gets no grant.
QJsonObject accessSeed(const DevPlatform &platform, const QString &userId)
{
    return platform.seed().raw().value(QStringLiteral("nodeEditor")).toObject().value(QStringLiteral("accounts"))
        .toObject().value(userId).toObject();
}

// An account without a grant still gets a successful reply, with "allowed" false and a reason
// code; only a closed session leads to 401.
QHttpServerResponse accessGrant(DevPlatform &platform, State &state, const QHttpServerRequest &request)
{
    const QString userId = authorisedUser(platform, request);
    if (userId.isEmpty())
        return unauthorised();
    const QJsonObject seed = accessSeed(platform, userId);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bool granted = !seed.isEmpty();
    // An entry without "grant" counts as "full", the same default that handleHello uses.
    const QString grant = seed.value(QStringLiteral("grant")).toString(QStringLiteral("full"));
    // The access lasts the seed's "hours", or 8 by default: 8 * 3600 = 28800 seconds. The widening
    // to qint64 comes before the multiplication so that a large value does not overflow int.
    QJsonObject accessObject{
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("enabled"), true},
        {QStringLiteral("allowed"), granted},
        {QStringLiteral("grant"), granted ? grant : QString()},
        {QStringLiteral("modes"), granted ? seed.value(QStringLiteral("modes")).toArray() : QJsonArray()},
        {QStringLiteral("matchedModes"), granted ? QJsonArray{grant} : QJsonArray()},
        {QStringLiteral("expiresAt"), now.addSecs(qint64(seed.value(QStringLiteral("hours")).toInt(8)) * 3600)
                                          .toString(Qt::ISODate)},
    };
    if (!granted)
        accessObject.insert(QStringLiteral("reasonCode"), QStringLiteral("not_granted"));

    QJsonObject data{{QStringLiteral("nodeEditorAccess"), accessObject}};
    // A remote session needs the broker's "wss", so only over HTTPS.
    if (granted && seed.value(QStringLiteral("remote")).toBool() && platform.origin().scheme() == QLatin1String("https")) {
        const QString ticket = secret();
        const QDateTime expiresAt = now.addSecs(kRemoteSessionSecs);
        // Each access request adds a ticket, and earlier ones stay usable until taken or expired.
        // The session end is overwritten, so the newest request decides it.
        state.relayTickets.insert(ticket, {userId, expiresAt});
        state.remoteExpiry.insert(userId, expiresAt);
        QUrl wsUrl = platform.origin();
        wsUrl.setScheme(QStringLiteral("wss"));
        wsUrl.setPath(QStringLiteral("/node-editor/ws"));
        data.insert(QStringLiteral("bootstrap"),
                    QJsonObject{{QStringLiteral("mode"), QStringLiteral("tarsenn")},
                                {QStringLiteral("authenticated"), true},
                                {QStringLiteral("wsUrl"), wsUrl.toString()},
                                {QStringLiteral("oneTimeTicket"), ticket},
                                {QStringLiteral("permissions"), QJsonObject{{QStringLiteral("access"), true},
                                                                            {QStringLiteral("controlRealtime"), true}}},
                                {QStringLiteral("sessionContext"),
                                 QJsonObject{{QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), userId}}},
                                             {QStringLiteral("session"),
                                              QJsonObject{{QStringLiteral("role"), QStringLiteral("game")},
                                                          {QStringLiteral("expiresAt"),
                                                           double(expiresAt.toSecsSinceEpoch())}}}}}});
    }
    return DevPlatform::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), data}});
}

QJsonObject envelope(const QString &missionKey, const QString &sceneName, int slotIndex)
{
    return QJsonObject{{QStringLiteral("schemaVersion"), 1},
                       {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                       {QStringLiteral("missionKey"), missionKey},
                       {QStringLiteral("sceneName"), sceneName},
                       {QStringLiteral("slotIndex"), slotIndex}};
}

// The default -1 keeps a slot that is missing or not a number from passing as slot 0.
bool inContext(const QJsonObject &command, const QString &missionKey, const QString &sceneName, int slotIndex)
{
    return command.value(QStringLiteral("missionKey")).toString() == missionKey
        && command.value(QStringLiteral("sceneName")).toString() == sceneName
        && command.value(QStringLiteral("slotIndex")).toInt(-1) == slotIndex;
}

// Reading does not remove anything: the same commands are returned again until acknowledge takes
// them out.
QHttpServerResponse offlineCommands(DevPlatform &platform, State &state, const QHttpServerRequest &request)
{
    const QString userId = authorisedUser(platform, request);
    if (userId.isEmpty())
        return unauthorised();
    const QUrlQuery query = request.query();
    const QString missionKey = query.queryItemValue(QStringLiteral("missionKey"), QUrl::FullyDecoded);
    const QString sceneName = query.queryItemValue(QStringLiteral("sceneName"), QUrl::FullyDecoded);
    bool slotOk = false;
    // The flag is needed because a missing or malformed slot would otherwise read as slot 0, which
    // is a valid one.
    const int slotIndex = query.queryItemValue(QStringLiteral("slotIndex")).toInt(&slotOk);
    if (missionKey.isEmpty() || sceneName.isEmpty() || !slotOk)
        return DevPlatform::error(QStringLiteral("rest_invalid_param"), QStringLiteral("Invalid context."),
                                  Status::BadRequest);
    QJsonArray commands;
    // std::as_const keeps the loop from detaching, that is copying, the shared list.
    for (const WebsiteCommand &entry : std::as_const(state.commands)) {
        if (entry.userId == userId && inContext(entry.command, missionKey, sceneName, slotIndex))
            commands.append(entry.command);
    }
    QJsonObject body = envelope(missionKey, sceneName, slotIndex);
    body.insert(QStringLiteral("commands"), commands);
    return DevPlatform::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), body}});
}

// Works entry by entry: the reply is a success even if some or all of the pairs are unknown, and
// the two lists tell the launcher which ones were removed.
QHttpServerResponse acknowledge(DevPlatform &platform, State &state, const QHttpServerRequest &request)
{
    const QString userId = authorisedUser(platform, request);
    if (userId.isEmpty())
        return unauthorised();
    const std::optional<QJsonObject> body = DevPlatform::jsonBody(request);
    const QJsonArray applied = body ? body->value(QStringLiteral("appliedCommands")).toArray() : QJsonArray();
    // The test for a body stands first, so the later parts dereference it only when there is one.
    // Between 1 and 256 entries are accepted.
    if (!body || body->value(QStringLiteral("protocol")).toString() != QLatin1String(kProtocol) || applied.isEmpty()
        || applied.size() > 256)
        return DevPlatform::error(QStringLiteral("rest_invalid_param"), QStringLiteral("Invalid acknowledgement."),
                                  Status::BadRequest);
    const QString missionKey = body->value(QStringLiteral("missionKey")).toString();
    const QString sceneName = body->value(QStringLiteral("sceneName")).toString();
    const int slotIndex = body->value(QStringLiteral("slotIndex")).toInt(-1);

    QJsonArray acknowledged;
    QJsonArray missing;
    for (const QJsonValue &value : applied) {
        const QJsonObject entry = value.toObject();
        const QString commandId = entry.value(QStringLiteral("commandId")).toString();
        const QString digest = entry.value(QStringLiteral("commandDigest")).toString();
        const QJsonObject pair{{QStringLiteral("commandId"), commandId}, {QStringLiteral("commandDigest"), digest}};
        // The digest has to match as well as the id, so an acknowledgement of other content under
        // the same id leaves the stored command in place. User and context are compared too, which
        // keeps one account from removing another's commands.
        const auto found = std::find_if(state.commands.begin(), state.commands.end(), [&](const WebsiteCommand &c) {
            return c.userId == userId && inContext(c.command, missionKey, sceneName, slotIndex)
                && c.command.value(QStringLiteral("commandId")).toString() == commandId
                && c.command.value(QStringLiteral("commandDigest")).toString() == digest;
        });
        // Sending an acknowledgement again ends up here, since the first one erased the command;
        // the pair is then reported as missing.
        if (found == state.commands.end()) {
            missing.append(pair);
            continue;
        }
        // Erasing invalidates iterators into the list, which is why the search starts afresh for
        // each entry.
        state.commands.erase(found);
        acknowledged.append(pair);
    }
    QJsonObject reply = envelope(missionKey, sceneName, slotIndex);
    reply.insert(QStringLiteral("acknowledgedCommands"), acknowledged);
    reply.insert(QStringLiteral("missingCommands"), missing);
    return DevPlatform::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), reply}});
}

// Development only: a website command for the demo account's context.
QHttpServerResponse addWebsiteCommand(DevPlatform &platform, State &state, const QHttpServerRequest &request)
{
    const std::optional<QJsonObject> body = DevPlatform::jsonBody(request);
    // A body that cannot be parsed leaves the account null, so it gets the same 404 as an unknown
    // user name.
    const DevAccount *account = body ? platform.seed().findAccount(body->value(QStringLiteral("user_name")).toString())
                                     : nullptr;
    if (!account)
        return DevPlatform::error(QStringLiteral("rest_not_found"), QStringLiteral("No such account."), Status::NotFound);
    if (state.commands.size() >= kMaxWebsiteCommands)
        return DevPlatform::error(QStringLiteral("rest_full"), QStringLiteral("Too many commands."), Status::Conflict);
    QJsonObject seed = *body;
    // A caller may choose the id; otherwise it is "web-" and 12 random characters, 16 in all.
    if (seed.value(QStringLiteral("commandId")).toString().isEmpty())
        seed.insert(QStringLiteral("commandId"), QStringLiteral("web-") + secret().left(12));
    const QJsonObject command = websiteCommand(seed, QDateTime::currentDateTimeUtc());
    state.commands.append({account->userId, command});
    // The whole command is returned, so the caller also learns the id and digest that an
    // acknowledgement must name.
    return DevPlatform::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("command"), command}});
}

// Development only: a one-time ticket for a remote editor of the account.
QHttpServerResponse remoteEditorTicket(DevPlatform &platform, State &state, const QHttpServerRequest &request)
{
    const std::optional<QJsonObject> body = DevPlatform::jsonBody(request);
    const DevAccount *account = body ? platform.seed().findAccount(body->value(QStringLiteral("user_name")).toString())
                                     : nullptr;
    if (!account)
        return DevPlatform::error(QStringLiteral("rest_not_found"), QStringLiteral("No such account."), Status::NotFound);
    const QString ticket = secret();
    // The ticket must be presented within two minutes.
    state.editorTickets.insert(ticket, {account->userId, QDateTime::currentDateTimeUtc().addSecs(120)});
    QUrl wsUrl = platform.origin();
    // Unlike the relay's bootstrap, this also works over plain HTTP, with "ws" as the scheme.
    wsUrl.setScheme(wsUrl.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    wsUrl.setPath(QStringLiteral("/node-editor/ws"));
    return DevPlatform::json(QJsonObject{{QStringLiteral("ticket"), ticket}, {QStringLiteral("wsUrl"), wsUrl.toString()}});
}

// --- Remote broker ----------------------------------------------------------------

void send(QWebSocket *socket, const QJsonObject &message)
{
    // Callers pass the content of a QPointer directly, so null stands for a peer that is not
    // connected and the message is dropped.
    if (socket)
        socket->sendTextMessage(QString::fromUtf8(compact(message)));
}

// Puts the protocol name on the message, as the broker also demands of incoming ones. The extra
// fields are inserted last, so one called "type" or "protocol" would replace the value set here.
QJsonObject brokerMessage(const char *type, const QJsonObject &fields = {})
{
    QJsonObject message{{QStringLiteral("type"), QLatin1String(type)}, {QStringLiteral("protocol"), QLatin1String(kProtocol)}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        message.insert(it.key(), it.value());
    return message;
}

std::optional<Credential> takeValid(QHash<QString, Credential> &credentials, const QString &key)
{
    if (key.isEmpty())
        return std::nullopt;
    const auto it = credentials.constFind(key);
    if (it == credentials.cend())
        return std::nullopt;
    // Copied before the erase, which invalidates the iterator.
    const Credential credential = *it;
    // Erased before the time is checked, so the key is used up even when it turns out to be
    // expired, and a second attempt with it fails.
    credentials.erase(it);
    if (credential.expiresAt <= QDateTime::currentDateTimeUtc())
        return std::nullopt;
    return credential;
}

// Reached only while the socket has no role yet. An accepted hello sets user and role for the life
// of the connection; a refused one closes the socket.
void handleHello(DevPlatform &platform, State &state, QWebSocket *socket, const QJsonObject &hello)
{
    const QString role = hello.value(QStringLiteral("role")).toString();
    if (role == QLatin1String("game")) {
        // The first connection brings a ticket, a later one a resume token. The token is looked at
        // only if the ticket fails, so a hello with a valid ticket does not use up its token.
        std::optional<Credential> credential =
            takeValid(state.relayTickets, hello.value(QStringLiteral("ticket")).toString());
        if (!credential)
            credential = takeValid(state.relayResume, hello.value(QStringLiteral("resumeToken")).toString());
        if (!credential) {
            send(socket, brokerMessage("hello.rejected"));
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("invalid relay credential"));
            return;
        }
        const QString userId = credential->userId;
        // A new relay takes the place of the user's earlier one. When the old socket's disconnect
        // arrives after the map has changed, handleBrokerDisconnect sees another socket there and
        // leaves the new entry alone.
        if (QWebSocket *previous = state.relays.value(userId).data(); previous && previous != socket)
            previous->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("relay replaced"));
        state.relays.insert(userId, socket);
        // handleBrokerText and handleBrokerDisconnect know the socket by these two properties; a
        // role that is set ends the hello phase.
        socket->setProperty("devUser", userId);
        socket->setProperty("devRole", role);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString resume = secret();
        // The stored token ends at the earlier of ten minutes from now and the end of the session:
        // with five minutes of session left it is valid for five.
        state.relayResume.insert(resume, {userId, qMin(now.addSecs(kResumeSecs), state.remoteExpiry.value(userId))});
        const QJsonObject seed = accessSeed(platform, userId);
        send(socket, brokerMessage("hello.ack",
                                   {{QStringLiteral("role"), QStringLiteral("game")},
                                    {QStringLiteral("grant"), seed.value(QStringLiteral("grant")).toString(QStringLiteral("full"))},
                                    {QStringLiteral("resumeToken"), resume},
                                    {QStringLiteral("expiresAt"), double(state.remoteExpiry.value(userId).toSecsSinceEpoch())},
                                    {QStringLiteral("resumeExpiresAt"), now.addSecs(kResumeSecs).toString(Qt::ISODateWithMs)},
                                    {QStringLiteral("peerConnected"), state.editors.contains(userId)}}));
        std::fprintf(stderr, "devplatform: node editor relay of user %s connected\n", qPrintable(userId));
        return;
    }
    if (role == QLatin1String("editor")) {
        // Editors have no resume token and need a fresh ticket for each connection.
        const std::optional<Credential> credential =
            takeValid(state.editorTickets, hello.value(QStringLiteral("ticket")).toString());
        if (!credential) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("invalid or already claimed session"));
            return;
        }
        socket->setProperty("devUser", credential->userId);
        socket->setProperty("devRole", role);
        // Added beside the user's other editors rather than replacing them.
        state.editors.insert(credential->userId, socket);
        // May be null: an editor can connect before the relay. The reply then says that no peer is
        // connected, and the notice to the relay is skipped.
        QWebSocket *relay = state.relays.value(credential->userId).data();
        send(socket, brokerMessage("hello.ack", {{QStringLiteral("role"), QStringLiteral("broker")},
                                                 {QStringLiteral("peerConnected"), relay != nullptr}}));
        send(relay, brokerMessage("broker.peer", {{QStringLiteral("role"), QStringLiteral("editor")},
                                                  {QStringLiteral("connected"), true}}));
        return;
    }
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("invalid or already claimed session"));
}

// Checks come in a fixed order: protocol, then hello if the socket has no role, then forwarding by
// role. Breaking a rule closes the connection, while a missing relay is merely reported to the
// editor.
void handleBrokerText(DevPlatform &platform, State &state, QWebSocket *socket, const QString &text)
{
    // Text that is not a JSON object parses to an empty object and so fails the protocol test
    // below.
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    if (message.value(QStringLiteral("protocol")).toString() != QLatin1String(kProtocol)) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("protocol is required on every message"));
        return;
    }
    const QString role = socket->property("devRole").toString();
    const QString userId = socket->property("devUser").toString();
    // Before an accepted hello nothing is forwarded, and any other message type ends the
    // connection.
    if (role.isEmpty()) {
        if (message.value(QStringLiteral("type")).toString() == QLatin1String("hello"))
            handleHello(platform, state, socket, message);
        else
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("hello required"));
        return;
    }
    if (role == QLatin1String("game")) {
        // The game's answers go to every remote editor of the account.
        const auto editors = state.editors.values(userId);
        // This walks a copy of the user's editors, and an entry may be null if its socket is gone.
        // The text is passed on unchanged, not serialised again.
        for (const QPointer<QWebSocket> &editor : editors) {
            if (editor)
                editor->sendTextMessage(text);
        }
        return;
    }
    const QString type = message.value(QStringLiteral("type")).toString();
    // Editors may send just these two types; messages from the game side are not filtered by type.
    if (type != QLatin1String("device.command") && type != QLatin1String("layout.snapshot.request")) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("message type is not allowed for editor"));
        return;
    }
    QWebSocket *relay = state.relays.value(userId).data();
    // The editor is told and stays connected, so it can try again once a relay is there.
    if (!relay) {
        send(socket, brokerMessage("broker.error", {{QStringLiteral("code"), QStringLiteral("peer_unavailable")}}));
        return;
    }
    relay->sendTextMessage(text);
}

// A socket that closed before an accepted hello has no role, so it matches neither branch and is
// just deleted.
void handleBrokerDisconnect(State &state, QWebSocket *socket)
{
    const QString role = socket->property("devRole").toString();
    const QString userId = socket->property("devUser").toString();
    // The comparison singles out the current relay: one that has been replaced must not remove its
    // successor or report the game as gone.
    if (role == QLatin1String("game") && state.relays.value(userId) == socket) {
        state.relays.remove(userId);
        const auto editors = state.editors.values(userId);
        for (const QPointer<QWebSocket> &editor : editors)
            send(editor, brokerMessage("broker.peer", {{QStringLiteral("role"), QStringLiteral("game")},
                                                       {QStringLiteral("connected"), false}}));
    } else if (role == QLatin1String("editor")) {
        // Removes this socket alone and keeps the user's other editors. The relay hears of a
        // disconnect only when the last of them has left.
        state.editors.remove(userId, socket);
        if (!state.editors.contains(userId))
            send(state.relays.value(userId).data(),
                 brokerMessage("broker.peer", {{QStringLiteral("role"), QStringLiteral("editor")},
                                               {QStringLiteral("connected"), false}}));
    }
    // Deletion is deferred because this runs inside a signal of the same socket.
    socket->deleteLater();
}

} // namespace

void addNodeEditorRoutes(DevPlatform &platform)
{
    // The handlers below capture this pointer by value, so the state lives on after this function
    // returns, for as long as any of them does.
    auto state = std::make_shared<State>();
    // The seed's website commands, created a minute before the server started.
    const QDateTime createdAt = QDateTime::currentDateTimeUtc().addSecs(-60);
    for (const QJsonValue &value :
         platform.seed().raw().value(QStringLiteral("nodeEditor")).toObject().value(QStringLiteral("offlineCommands")).toArray()) {
        const QJsonObject seed = value.toObject();
        // The seed names the user id directly, whereas the HTTP route finds it through a user
        // name. No account check is made here.
        state->commands.append({seed.value(QStringLiteral("userId")).toString(), websiteCommand(seed, createdAt)});
    }

    using Method = QHttpServerRequest::Method;
    // Gives the handlers one common form: each is a plain function of platform, state and request,
    // and the lambda supplies the first two.
    const auto route = [&platform, state](const QString &path, Method method, auto handler) {
        platform.http().route(path, method, [&platform, state, handler](const QHttpServerRequest &request) {
            return handler(platform, *state, request);
        });
    };
    route(QStringLiteral("/wp-json/calder/v1/node-editor/access"), Method::Get, accessGrant);
    route(QStringLiteral("/wp-json/calder/v1/node-editor/offline-commands"), Method::Get, offlineCommands);
    route(QStringLiteral("/wp-json/calder/v1/node-editor/offline-commands/ack"), Method::Post, acknowledge);
    route(QStringLiteral("/wp-json/tarsenn-dev/v1/node-editor/offline-commands"), Method::Post, addWebsiteCommand);
    route(QStringLiteral("/wp-json/tarsenn-dev/v1/node-editor/remote-editor-ticket"), Method::Post, remoteEditorTicket);

    // Only the path is checked during the upgrade; the ticket follows in the first message. Other
    // paths are passed on, so another verifier can still accept them.
    platform.http().addWebSocketUpgradeVerifier(&platform, [](const QHttpServerRequest &request) {
        return request.url().path() == QLatin1String("/node-editor/ws")
            ? QHttpServerWebSocketUpgradeResponse::accept()
            : QHttpServerWebSocketUpgradeResponse::passToNext();
    });
    QObject::connect(&platform.http(), &QHttpServer::newWebSocketConnection, &platform, [&platform, state] {
        // Takes all waiting connections, since more than one may be pending when the signal
        // arrives.
        while (platform.http().hasPendingWebSocketConnections()) {
            // The release gives up the smart pointer's ownership. The platform becomes the parent
            // right after, so a socket still open at the end is deleted with it; otherwise the
            // disconnect handler deletes it.
            QWebSocket *socket = platform.http().nextPendingWebSocketConnection().release();
            if (!socket)
                break;
            socket->setParent(&platform);
            // Both limits are set because a message can be split into many frames, each small
            // enough on its own.
            socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
            socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
            // The raw socket pointer can be captured because the socket itself sends these signals
            // and so exists while the handler runs.
            QObject::connect(socket, &QWebSocket::textMessageReceived, &platform,
                             [&platform, state, socket](const QString &text) {
                                 handleBrokerText(platform, *state, socket, text);
                             });
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [socket] {
                socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported,
                              QStringLiteral("JSON text messages required"));
            });
            QObject::connect(socket, &QWebSocket::disconnected, &platform,
                             [state, socket] { handleBrokerDisconnect(*state, socket); });
        }
    });
}
