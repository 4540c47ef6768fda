// Node editor: the commands the player prepared on the platform's website.
// They are fetched for the game's current context and handed to the bridge;
// the ones the game applied are acknowledged back to the platform.
#include "controller/launchercontroller.h"

#include "platform/sha256.h"
#include "servers/nodeeditorvalidators.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>

namespace {

// A platform that does not answer delays the fallback delivery of the game's queued commands by
// this long, as that delivery waits for the fetch to fail. Acknowledgements hold nothing up in the
// game and get the longer limit.
constexpr int kFetchTimeoutMs = 5000;
constexpr int kAckTimeoutMs = 30000;
constexpr int kRetryBaseMs = 5000;
constexpr int kRetryJitterMs = 5000;
// Used in three places that belong together: the applied commands taken in at once, the entries
// put in one request, and the longest list read from an acknowledgement reply.
constexpr qsizetype kMaxAckBatch = 256;

const char *const kOfflineCommandsPath = "/wp-json/calder/v1/node-editor/offline-commands";
const char *const kOfflineCommandsAckPath = "/wp-json/calder/v1/node-editor/offline-commands/ack";

// Gives 5000 to 10000 ms, both ends included, because bounded() excludes its upper limit and is
// therefore passed 5001. The random part spreads launchers that failed at the same moment.
int retryDelayMs()
{
    return kRetryBaseMs + int(QRandomGenerator::global()->bounded(kRetryJitterMs + 1));
}

// The value goes out as percent-encoded UTF-8, which is plain ASCII, so the Latin-1 conversion
// loses nothing: "a&b" becomes "a%26b". The name is not encoded and has to be a plain literal.
QString queryPart(const char *name, const QString &value)
{
    // Fully encoded, so "&", "=", "+" or "#" in a value cannot add items.
    return QLatin1String(name) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The envelope both replies share; the "data" member when it is a non-empty
// object, else the top level.
QJsonObject replyEnvelope(const QJsonDocument &document)
{
    // A document that is an array, or that failed to parse, gives an empty object here, which
    // envelopeMatches then refuses for lack of a schema version.
    const QJsonObject root = document.object();
    const QJsonObject data = root.value(QStringLiteral("data")).toObject();
    return data.isEmpty() ? root : data;
}

// Ties a reply to the mission, scene and slot that were asked for, so an answer about another
// context is not applied to this one. Types count as well as values: a slot sent as the text "3"
// or as 3.5 does not match slot 3. The isString checks are there because a missing member reads as
// an empty string, which would equal an empty key.
bool envelopeMatches(const QJsonObject &envelope, const QString &missionKey, const QString &sceneName, int slotIndex)
{
    const QJsonValue schema = envelope.value(QStringLiteral("schemaVersion"));
    const QJsonValue slot = envelope.value(QStringLiteral("slotIndex"));
    return schema.isDouble() && schema.toDouble() == 1.0
        && envelope.value(QStringLiteral("protocol")).toString() == QLatin1String(NodeEditorLocalServer::kProtocol)
        && envelope.value(QStringLiteral("missionKey")).isString()
        && envelope.value(QStringLiteral("missionKey")).toString() == missionKey
        && envelope.value(QStringLiteral("sceneName")).isString()
        && envelope.value(QStringLiteral("sceneName")).toString() == sceneName && slot.isDouble()
        && slot.toDouble() == double(slotIndex);
}

} // namespace

// Names one applied command within one context. QJsonObject keeps its members sorted by name, so
// equal input gives equal text and the same hash, and a command reported twice lands on one
// pending entry. The same command in slot 3 and in slot 4 gets two keys, as does one id with two
// digests.
QString LauncherController::platformAckKey(const QString &missionKey, const QString &sceneName, int slotIndex,
                                           const QString &commandId, const QString &commandDigest)
{
    const QByteArray canonical = toCompactJson(QJsonObject{{QStringLiteral("commandDigest"), commandDigest},
                                                           {QStringLiteral("commandId"), commandId},
                                                           {QStringLiteral("missionKey"), missionKey},
                                                           {QStringLiteral("sceneName"), sceneName},
                                                           {QStringLiteral("slotIndex"), slotIndex}});
    return QString::fromLatin1(Sha256::hashHex(canonical));
}

// --- Fetch -------------------------------------------------------------------------

void LauncherController::fetchPlatformOfflineCommands(const QString &missionKey, const QString &sceneName,
                                                      int slotIndex, const QString &sessionGeneration,
                                                      qulonglong gameGeneration, qulonglong contextGeneration)
{
    const QString mission = missionKey.trimmed();
    const QString scene = sceneName.trimmed();
    const QString session = sessionGeneration.trimmed();
    // Checked on the trimmed values and before any state changes, so a refused call leaves a
    // running fetch and its retry alone. A length of 256 passes and 257 does not; slots run from 0
    // to 99, and a generation of 0 counts as not set.
    if (!nodeEditorAuthorized() || !m_nodeEditorServer.isRunning() || mission.isEmpty() || mission.size() > 256
        || scene.isEmpty() || scene.size() > 256 || slotIndex < 0 || slotIndex > 99 || session.isEmpty()
        || session.size() > 128 || gameGeneration == 0 || contextGeneration == 0)
        return;

    // Has to be raised before the abort below, which runs the old reply's handler on the spot.
    // With the old number still current, that handler would treat the abort as a failed fetch,
    // deliver the queued commands and start a retry for a request that has just been replaced.
    const quint64 generation = ++m_platformFetchGeneration;
    // The account and session as they are at sending. The handler compares them with the members
    // on arrival, so a reply that outlives a change of account is dropped.
    const QString userId = m_userId;
    const QString sessionToken = m_sessionToken;
    const OfflineCommandContext context{mission, scene, slotIndex, session, gameGeneration, contextGeneration};
    m_platformFetchContext = context;
    m_platformFetchRetryTimer.stop();
    // The newer generation makes the aborted reply stale.
    if (QNetworkReply *previous = m_platformFetchReply.data())
        previous->abort();

    QUrl url = m_requests.origin().url(QLatin1String(kOfflineCommandsPath));
    // The parts are already encoded, and strict parsing takes them as they stand instead of trying
    // to repair them.
    url.setQuery(QStringList{queryPart("launcherUserId", m_userId), queryPart("missionKey", mission),
                             queryPart("sceneName", scene), queryPart("slotIndex", QString::number(slotIndex))}
                     .join(QLatin1Char('&')),
                 QUrl::StrictMode);
    QNetworkRequest request = apiRequest(url);
    // Qt's transfer timeout starts again whenever data moves, so a slow trickle could outlast it;
    // the reply is therefore also given to armReplyDeadline below with the same limit.
    request.setTransferTimeout(kFetchTimeoutMs);
    // Redirects are not followed. A 302 ends the request with that status, which is outside 200 to
    // 299 and is handled like any other failed fetch.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_network.get(request);
    m_platformFetchReply = reply;
    PlatformRequests::capReplyBody(reply, PlatformRequests::kDefaultReplyBodyCap);
    armReplyDeadline(reply, kFetchTimeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation, context, userId, sessionToken] {
        applyPlatformFetchReply(reply, generation, context, userId, sessionToken);
    });
}

void LauncherController::applyPlatformFetchReply(QNetworkReply *reply, quint64 generation,
                                                 const OfflineCommandContext &context, const QString &userId,
                                                 const QString &sessionToken)
{
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray(); // an aborted reply is closed
    // Without an HTTP answer, as after a timeout or a lost connection, the attribute is missing
    // and the status reads 0, which fails the range check further down.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool failed = reply->error() != QNetworkReply::NoError || PlatformRequests::isReplyBodyTooLarge(reply);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    reply->deleteLater();
    // Cleared only if it still points to this reply, so a late one cannot erase the pointer to its
    // successor.
    if (m_platformFetchReply.data() == reply)
        m_platformFetchReply.clear();

    // A stale reply leaves without starting the retry timer or delivering anything; both belong to
    // the fetch that replaced it.
    if (generation != m_platformFetchGeneration || !(context == m_platformFetchContext) || userId != m_userId
        || sessionToken != m_sessionToken)
        return;
    // Comes before the general failure path because Qt reports these statuses as errors too.
    // Treated as an ordinary failure, a refused session would ask again every few seconds.
    if (status == 401 || status == 403) {
        clearNodeEditorState();
        return;
    }

    bool accepted = false;
    // A success status alone is not enough: a 204 with an empty body fails to parse and goes to
    // the fallback below.
    if (!failed && status >= 200 && status <= 299 && parseError.error == QJsonParseError::NoError) {
        const QJsonObject envelope = replyEnvelope(document);
        if (envelopeMatches(envelope, context.missionKey, context.sceneName, context.slotIndex)
            && envelope.value(QStringLiteral("commands")).isArray()) {
            QString error; // the intake's reason is not shown
            // The intake has the last word. When it refuses the commands, the result is the same
            // as for a network failure: queued commands are delivered and a retry is scheduled.
            accepted = m_nodeEditorServer.acceptPlatformOfflineCommands(
                context.gameGeneration, context.contextGeneration, context.missionKey, context.sceneName,
                context.slotIndex, envelope.value(QStringLiteral("commands")).toArray(), &error);
        }
    }
    if (accepted) {
        m_platformFetchRetryTimer.stop();
        emit nodeEditorChanged();
        return;
    }
    // The game still gets its queued commands; the website's follow later.
    m_nodeEditorServer.deliverOfflinePatchIfCurrent(context.gameGeneration, context.contextGeneration,
                                                    context.missionKey, context.sceneName, context.slotIndex);
    // Starting a running timer restarts it, so repeated failures leave one retry waiting, not
    // several.
    m_platformFetchRetryTimer.start(retryDelayMs());
}

void LauncherController::retryPlatformOfflineCommands()
{
    // A default context has empty strings and zero generations, so a retry after
    // resetPlatformCommandSync ends here. Sign-in and server state are checked again by the fetch
    // itself.
    const OfflineCommandContext context = m_platformFetchContext;
    if (context.missionKey.isEmpty() || context.sceneName.isEmpty() || context.sessionGeneration.isEmpty()
        || context.gameGeneration == 0 || context.contextGeneration == 0)
        return;
    fetchPlatformOfflineCommands(context.missionKey, context.sceneName, context.slotIndex, context.sessionGeneration,
                                 context.gameGeneration, context.contextGeneration);
}

// --- Acknowledgements ----------------------------------------------------------------

void LauncherController::recordAppliedPlatformCommands(const QString &missionKey, const QString &sceneName,
                                                       int slotIndex, const QJsonArray &appliedCommands)
{
    const QString mission = missionKey.trimmed();
    const QString scene = sceneName.trimmed();
    // An unusable context, an empty list or one of more than 256 entries is refused as a whole,
    // while a bad entry inside a good list is skipped by itself below.
    if (mission.isEmpty() || mission.size() > 256 || scene.isEmpty() || scene.size() > 256 || slotIndex < 0
        || slotIndex > 99 || appliedCommands.isEmpty() || appliedCommands.size() > kMaxAckBatch)
        return;

    for (const QJsonValue &element : appliedCommands) {
        const QJsonObject entry = element.toObject();
        const QString commandId = entry.value(QStringLiteral("commandId")).toString().trimmed();
        const QString digest = entry.value(QStringLiteral("commandDigest")).toString().trimmed();
        // Values that are not strings read as empty and are skipped here. Every pending entry
        // therefore has a non-empty id, which the reply matching relies on.
        if (commandId.isEmpty() || commandId.size() > 128 || !isLowerSha256Hex(digest))
            continue;
        m_pendingPlatformAcks.insert(platformAckKey(mission, scene, slotIndex, commandId, digest),
                                     QJsonObject{{QStringLiteral("missionKey"), mission},
                                                 {QStringLiteral("sceneName"), scene},
                                                 {QStringLiteral("slotIndex"), slotIndex},
                                                 {QStringLiteral("commandId"), commandId},
                                                 {QStringLiteral("commandDigest"), digest}});
    }
    // With a request already running, the new entries just wait in the queue; once that reply has
    // resolved something, its handler sends what is left.
    if (!m_pendingPlatformAcks.isEmpty() && !m_platformAckReply)
        sendPlatformCommandAcks();
}

void LauncherController::sendPlatformCommandAcks()
{
    // Any send takes the place of a waiting retry. If the guard below then returns, the entries
    // stay queued but no timer runs, and a later call has to send them.
    m_platformAckTimer.stop();
    if (m_platformAckReply || m_pendingPlatformAcks.isEmpty() || !m_loggedIn || m_offlineMode
        || m_userId.trimmed().isEmpty() || m_sessionToken.trimmed().isEmpty())
        return;

    // QHash has no fixed order. Sorting makes the choice of the first entry and of the batch
    // repeatable, so a retry with an unchanged queue sends the same commands again.
    QStringList keys = m_pendingPlatformAcks.keys();
    std::sort(keys.begin(), keys.end());
    const QJsonObject first = m_pendingPlatformAcks.value(keys.constFirst());
    const QString mission = first.value(QStringLiteral("missionKey")).toString();
    const QString scene = first.value(QStringLiteral("sceneName")).toString();
    const int slotIndex = first.value(QStringLiteral("slotIndex")).toInt();

    QJsonArray applied;
    QStringList sentKeys;
    // One request names a single mission, scene and slot, so only entries sharing the first one's
    // context go along. With sorted keys a, b and c for slots 2, 5 and 2, this request takes a and
    // c, and b waits for a later one.
    for (const QString &key : std::as_const(keys)) {
        const QJsonObject entry = m_pendingPlatformAcks.value(key);
        if (entry.value(QStringLiteral("missionKey")).toString() != mission
            || entry.value(QStringLiteral("sceneName")).toString() != scene
            || entry.value(QStringLiteral("slotIndex")).toInt() != slotIndex)
            continue;
        applied.append(QJsonObject{{QStringLiteral("commandDigest"), entry.value(QStringLiteral("commandDigest"))},
                                   {QStringLiteral("commandId"), entry.value(QStringLiteral("commandId"))}});
        sentKeys.append(key);
        // With 300 entries for one context, 256 go out now and 44 stay pending.
        if (sentKeys.size() >= kMaxAckBatch)
            break;
    }
    m_inFlightAckKeys = sentKeys;

    QUrl url = m_requests.origin().url(QLatin1String(kOfflineCommandsAckPath));
    url.setQuery(queryPart("launcherUserId", m_userId), QUrl::StrictMode);
    QNetworkRequest request = apiRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    request.setTransferTimeout(kAckTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QByteArray body = toCompactJson(QJsonObject{{QStringLiteral("appliedCommands"), applied},
                                                      {QStringLiteral("missionKey"), mission},
                                                      {QStringLiteral("protocol"), QLatin1String(NodeEditorLocalServer::kProtocol)},
                                                      {QStringLiteral("sceneName"), scene},
                                                      {QStringLiteral("slotIndex"), slotIndex}});
    QNetworkReply *reply = m_network.post(request, body);
    m_platformAckReply = reply;
    PlatformRequests::capReplyBody(reply, PlatformRequests::kDefaultReplyBodyCap);
    armReplyDeadline(reply, kAckTimeoutMs);
    const QString userId = m_userId;
    const QString sessionToken = m_sessionToken;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, sentKeys, mission, scene, slotIndex, userId, sessionToken] {
                applyPlatformAckReply(reply, sentKeys, mission, scene, slotIndex, userId, sessionToken);
            });
}

// Removes from the queue what the platform answered for, tells the local server to forget those
// commands, then fetches again if the context is still the current one. Until an entry is named in
// an accepted reply it stays pending, so a failed or unreadable answer means sending it again.
void LauncherController::applyPlatformAckReply(QNetworkReply *reply, const QStringList &sentKeys,
                                               const QString &missionKey, const QString &sceneName, int slotIndex,
                                               const QString &userId, const QString &sessionToken)
{
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray(); // an aborted reply is closed
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool failed = reply->error() != QNetworkReply::NoError || PlatformRequests::isReplyBodyTooLarge(reply);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    reply->deleteLater();
    if (m_platformAckReply.data() == reply)
        m_platformAckReply.clear();
    m_inFlightAckKeys.clear();

    // Nothing is resolved or rescheduled for a session that is no longer the current one.
    if (userId != m_userId || sessionToken != m_sessionToken)
        return;
    if (status == 401 || status == 403) {
        clearNodeEditorState();
        return;
    }
    const QJsonObject envelope = replyEnvelope(document);
    if (failed || status < 200 || status > 299 || parseError.error != QJsonParseError::NoError
        || !envelopeMatches(envelope, missionKey, sceneName, slotIndex)) {
        m_platformAckTimer.start(retryDelayMs());
        return;
    }

    // Only what this request sent can be resolved by its reply; acknowledged
    // and missing commands end alike.
    QSet<QString> resolved;
    // Looks through the sent keys only and skips those no longer pending. Results collect in a
    // set, so a command named in several lists is resolved once.
    const auto resolveWhere = [&](const std::function<bool(const QJsonObject &)> &matches) {
        for (const QString &key : sentKeys) {
            const auto entry = m_pendingPlatformAcks.constFind(key);
            if (entry != m_pendingPlatformAcks.cend() && matches(*entry))
                resolved.insert(key);
        }
    };
    for (const char *member : {"acknowledgedCommands", "missingCommands"}) {
        const QJsonArray list = envelope.value(QLatin1StringView(member)).toArray();
        // A request carries at most 256 commands, so a longer list cannot be a plain answer to it.
        // It is ignored, and the other lists are still read.
        if (list.size() > kMaxAckBatch)
            continue;
        for (const QJsonValue &element : list) {
            if (!element.isObject())
                continue;
            const QString commandId = element.toObject().value(QStringLiteral("commandId")).toString().trimmed();
            const QString digest = element.toObject().value(QStringLiteral("commandDigest")).toString().trimmed();
            resolveWhere([&](const QJsonObject &entry) {
                return entry.value(QStringLiteral("commandId")).toString() == commandId
                    && entry.value(QStringLiteral("commandDigest")).toString() == digest;
            });
        }
    }
    // These lists give ids without digests, so one id resolves every sent entry that has it: if X
    // was sent with two digests, "X" here ends both, whereas a pair in the lists above ends just
    // one. An element that is not a string reads as empty and matches nothing.
    for (const char *member : {"acknowledgedCommandIds", "missingCommandIds"}) {
        const QJsonArray list = envelope.value(QLatin1StringView(member)).toArray();
        if (list.size() > kMaxAckBatch)
            continue;
        for (const QJsonValue &element : list) {
            const QString commandId = element.toString().trimmed();
            resolveWhere([&](const QJsonObject &entry) {
                return entry.value(QStringLiteral("commandId")).toString() == commandId;
            });
        }
    }
    // A valid reply that names none of the sent commands waits for the timer. Going on would reach
    // the immediate resend at the end and repeat the same request without a pause.
    if (resolved.isEmpty()) {
        m_platformAckTimer.start(retryDelayMs());
        return;
    }

    QStringList commandIds;
    for (const QString &key : std::as_const(resolved)) {
        // take() removes the entry and hands it back in one step. Two entries of one command with
        // different digests still give its id once.
        const QString commandId = m_pendingPlatformAcks.take(key).value(QStringLiteral("commandId")).toString();
        if (!commandIds.contains(commandId))
            commandIds.append(commandId);
    }
    m_nodeEditorServer.forgetPlatformCommands(commandIds);

    // Acknowledgements can be for a context the game has since left; those are resolved above, but
    // only the current context is fetched again.
    const OfflineCommandContext context = m_platformFetchContext;
    if (m_nodeEditorServer.isRunning() && missionKey == context.missionKey && sceneName == context.sceneName
        && slotIndex == context.slotIndex && !context.missionKey.isEmpty() && !context.sceneName.isEmpty()
        && !context.sessionGeneration.isEmpty())
        fetchPlatformOfflineCommands(context.missionKey, context.sceneName, context.slotIndex,
                                     context.sessionGeneration, context.gameGeneration, context.contextGeneration);
    // What is left belongs to other contexts, exceeded the batch or was not named in the reply.
    // The zero timer sends it from the event loop, after this handler has returned.
    if (!m_pendingPlatformAcks.isEmpty())
        QTimer::singleShot(0, this, &LauncherController::sendPlatformCommandAcks);
}

void LauncherController::resetPlatformCommandSync()
{
    // The aborts finish the replies at once; their handling runs inside.
    if (QNetworkReply *reply = m_platformFetchReply.data())
        reply->abort();
    if (QNetworkReply *reply = m_platformAckReply.data())
        reply->abort();
    m_platformFetchReply.clear();
    m_platformAckReply.clear();
    // The timers are stopped after the aborts because the handlers run inside them can start a
    // retry. Stopped earlier, a timer could survive the reset.
    m_platformFetchRetryTimer.stop();
    m_platformAckTimer.stop();
    // Raised and not set back to 0, so a number held by an earlier reply does not come round
    // again.
    ++m_platformFetchGeneration;
    m_platformFetchContext = OfflineCommandContext{};
    // Acknowledgements not yet confirmed are dropped here, not sent.
    m_pendingPlatformAcks.clear();
    m_inFlightAckKeys.clear();
}

// The names other areas know these entry points by.
void LauncherController::fetchNodeEditorOfflineCommands(const QString &missionKey, const QString &sceneName,
                                                        int slotIndex, const QString &sessionGeneration,
                                                        qulonglong gameGeneration, qulonglong contextGeneration)
{
    fetchPlatformOfflineCommands(missionKey, sceneName, slotIndex, sessionGeneration, gameGeneration,
                                 contextGeneration);
}

void LauncherController::onNodeEditorOfflineCommandsApplied(const QString &missionKey, const QString &sceneName,
                                                            int slotIndex, const QJsonArray &appliedCommands)
{
    recordAppliedPlatformCommands(missionKey, sceneName, slotIndex, appliedCommands);
}

// Does nothing while an acknowledgement is running or the queue is empty, so it can be called at
// any time without sending twice.
void LauncherController::acknowledgeNodeEditorOfflineCommands()
{
    sendPlatformCommandAcks();
}
