// Node editor server: the game's offline context and the offline patches that
// bring queued and website commands of that context to the game, one patch in
// flight at a time.
#include "servers/nodeeditorlocalserver.h"

#include "servers/nodeeditorvalidators.h"

#include <QUuid>
#include <QWebSocket>

#include <algorithm>

namespace {

constexpr int kMaxPatchCommands = 64;

// Keeps the superseded-id lists free of repeats, since sendOfflinePatch may meet the same losing
// command in several passes.
void appendOnce(QStringList &list, const QString &value)
{
    if (!list.contains(value))
        list.append(value);
}

} // namespace

// Takes the context the game reports, checks every field before any member changes, and restarts
// the offline exchange when something differs. A rejected message closes the peer and leaves the
// stored context as it was.
void NodeEditorLocalServer::applyOfflineContext(QWebSocket *game, const QJsonObject &message)
{
    // A value that is not a string reads as empty, so a missing field, a number and plain blanks
    // all fail the same emptiness test below.
    const auto text = [&message](const char *key) {
        const QJsonValue value = message.value(QLatin1StringView(key));
        return value.isString() ? value.toString().trimmed() : QString();
    };
    const QString missionKey = text("missionKey");
    const QString sceneName = text("sceneName");
    const QString sessionGeneration = text("sessionGeneration");
    int slotIndex = -1;
    if (missionKey.isEmpty() || missionKey.size() > 256 || sceneName.isEmpty() || sceneName.size() > 256
        || !jsonIntegerInRange(message.value(QStringLiteral("slotIndex")), 0, 99, &slotIndex)
        || sessionGeneration.isEmpty() || sessionGeneration.size() > 128) {
        closePeer(game, 1008, QStringLiteral("offline context is invalid"));
        return;
    }
    // A repeated report of the same context must stop here: going on would reset the exchange and
    // drop the patch that may be in flight.
    if (missionKey == m_missionKey && sceneName == m_sceneName && slotIndex == m_slotIndex
        && sessionGeneration == m_sessionGeneration)
        return;

    m_missionKey = missionKey;
    m_sceneName = sceneName;
    m_slotIndex = slotIndex;
    m_sessionGeneration = sessionGeneration;
    // The number rises with each real change and travels with the request in
    // onContextRequestTimeout, which ties that request to the context it was made for.
    ++m_contextGeneration;
    resetOfflineExchange();
    emit offlineQueueChanged(pendingOfflineCommandCount());
    // A burst of changes asks the controller once, for the last context.
    m_contextRequestTimer.start();
}

// Runs once the timer started by applyOfflineContext fires. The game or its context may have gone
// in the meantime, so both are tested again before the controller is asked.
void NodeEditorLocalServer::onContextRequestTimeout()
{
    if (!m_gameSocket || m_missionKey.isEmpty() || m_sceneName.isEmpty() || m_sessionGeneration.isEmpty())
        return;
    emit offlineContextRequested(m_missionKey, m_sceneName, m_slotIndex, m_sessionGeneration, m_gameGeneration,
                                 m_contextGeneration);
}

// Tells whether a command belongs to the game's current mission, scene and slot. The session
// generation is left out of the comparison because sendOfflinePatch stamps the current one on each
// command it sends. With no context set nothing matches, so empty command fields cannot match
// empty members.
bool NodeEditorLocalServer::matchesOfflineContext(const QJsonObject &command) const
{
    if (m_missionKey.isEmpty() || m_sceneName.isEmpty())
        return false;
    int slotIndex = -1;
    return command.value(QStringLiteral("missionKey")).toString().trimmed() == m_missionKey
        && command.value(QStringLiteral("sceneName")).toString().trimmed() == m_sceneName
        && jsonIntegerInRange(command.value(QStringLiteral("slotIndex")), 0, 99, &slotIndex)
        && slotIndex == m_slotIndex;
}

// Merges the local queue and the website commands for the current context, settles clashes per
// context key, and sends up to kMaxPatchCommands of the winners. It returns at once while
// m_pendingPatchId is set, so it may be called after any change; markOfflineCommandApplied calls
// it again when the last id of a patch is done.
void NodeEditorLocalServer::sendOfflinePatch()
{
    // Expired commands go first, so none of them can win a clash or reach the game.
    pruneExpiredOfflineCommands();
    if (!m_gameSocket || m_missionKey.isEmpty() || m_sceneName.isEmpty() || !m_pendingPatchId.isEmpty())
        return;

    // Keyed by context key, so one device capability in one slot yields at most one command per
    // patch.
    QHash<QString, QJsonObject> candidates;
    for (auto it = m_offlineQueue.cbegin(); it != m_offlineQueue.cend(); ++it) {
        if (matchesOfflineContext(*it))
            candidates.insert(it.key(), *it);
    }
    for (auto it = m_platformCommands.cbegin(); it != m_platformCommands.cend(); ++it) {
        if (!matchesOfflineContext(*it))
            continue;
        const auto existing = candidates.constFind(it.key());
        if (existing == candidates.cend()) {
            candidates.insert(it.key(), *it);
            continue;
        }
        // The same id on both sides is one command known twice, so the local copy stands and
        // nothing is superseded.
        const QString localId = commandIdOf(*existing);
        const QString platformId = commandIdOf(*it);
        if (localId == platformId)
            continue;
        // The later command wins. With a local time of 2000 ms, a website command from 1500 ms
        // loses and is filed under the local id; one from 2000 or 2500 ms replaces the local
        // command instead. The loser is marked handled so that it is not sent later, and the
        // record lets markOfflineCommandApplied settle it together with the winner.
        if (commandTimeMs(*it) < commandTimeMs(*existing)) {
            appendOnce(m_supersededPlatformIds[localId], platformId);
            m_handledCommandIds.insert(platformId);
        } else {
            // A tie goes to the website command.
            appendOnce(m_supersededLocalIds[platformId], localId);
            m_handledCommandIds.insert(localId);
            candidates.insert(it.key(), *it);
        }
    }

    m_patchCommandIds.clear();
    // A hash has no fixed order; sorting the keys makes the choice and order of commands in a
    // patch repeatable.
    QStringList keys = candidates.keys();
    std::sort(keys.begin(), keys.end());
    QJsonArray patch;
    for (const QString &key : std::as_const(keys)) {
        QJsonObject command = candidates.value(key);
        const QString id = commandIdOf(command);
        // Ids already offered or beaten are passed over, which is how a later call moves on to the
        // commands that did not fit before.
        if (id.isEmpty() || m_handledCommandIds.contains(id))
            continue;
        // Only the copy for the game gets the session generation; the queued command stays
        // unchanged.
        command.insert(QStringLiteral("sessionGeneration"), m_sessionGeneration);
        patch.append(command);
        m_patchCommandIds.insert(id);
        m_handledCommandIds.insert(id);
        // With 100 fresh commands the first patch carries 64, and the other 36 follow once all 64
        // ids have been marked applied.
        if (patch.size() >= kMaxPatchCommands)
            break;
    }
    if (patch.isEmpty())
        return;
    // Set only when there is something to send. An id without a patch would block every later call
    // at the check above.
    m_pendingPatchId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    sendJson(m_gameSocket.data(), QJsonObject{{QStringLiteral("type"), QStringLiteral("offline.patch")},
                                              {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                                              {QStringLiteral("patchId"), m_pendingPatchId},
                                              {QStringLiteral("commands"), patch}});
}

// Checks an acknowledgement against the patch in flight and changes no state. The error pointer
// may be null.
bool NodeEditorLocalServer::validateOfflinePatchAck(const QJsonObject &message, QString *error) const
{
    const auto fail = [error](const char *text) {
        if (error)
            *error = QString::fromLatin1(text);
        return false;
    };
    const QJsonValue patchId = message.value(QStringLiteral("patchId"));
    // An answer counts only for the current patch. Once the pending id is cleared or replaced, a
    // late or repeated answer fails here.
    if (m_pendingPatchId.isEmpty() || !patchId.isString() || patchId.toString() != m_pendingPatchId)
        return fail("offline patch acknowledgement is stale");
    // A field that is missing or not an array reads as an empty list, which passes the checks
    // below and applies nothing.
    const QJsonArray appliedIds = message.value(QStringLiteral("appliedCommandIds")).toArray();
    const QJsonArray results = message.value(QStringLiteral("results")).toArray();
    if (appliedIds.size() > kMaxPatchCommands || results.size() > kMaxPatchCommands)
        return fail("offline patch acknowledgement is too large");
    // m_patchCommandIds shrinks as commands are marked applied, so an id that is already settled
    // is no longer accepted.
    const auto isOfferedId = [this](const QString &id) {
        return !id.isEmpty() && id.size() <= 128 && m_patchCommandIds.contains(id);
    };
    for (const QJsonValue &id : appliedIds) {
        if (!isOfferedId(id.toString().trimmed()))
            return fail("offline patch acknowledgement contains an invalid id");
    }
    for (const QJsonValue &result : results) {
        const QJsonObject entry = result.toObject();
        const QJsonValue applied = entry.value(QStringLiteral("applied"));
        // Only entries that claim success need an offered id, because a failed entry removes
        // nothing from the queue.
        if (applied.isBool() && applied.toBool()
            && !isOfferedId(entry.value(QStringLiteral("commandId")).toString().trimmed()))
            return fail("offline patch result contains an invalid id");
    }
    return true;
}

// Settles one applied command along with the commands it superseded: local ones leave the queue,
// website ones are reported by signal. If website command P beat local command L, marking P gives
// the local set P and L and the website set P, so L is erased and P is reported.
void NodeEditorLocalServer::markOfflineCommandApplied(const QString &commandId)
{
    const QString id = commandId.trimmed();
    if (id.isEmpty() || commandId.size() > 128)
        return;

    const QStringList localSet = QStringList{id} + m_supersededLocalIds.value(id);
    QStringList platformSet = m_supersededPlatformIds.value(id);
    // The applied id joins the website set only if it is a website command itself; a purely local
    // id has no digest to report.
    for (const QJsonObject &command : std::as_const(m_platformCommands)) {
        if (commandIdOf(command) == id) {
            appendOnce(platformSet, id);
            break;
        }
    }

    bool removed = false;
    for (auto it = m_offlineQueue.begin(); it != m_offlineQueue.end();) {
        if (localSet.contains(commandIdOf(*it))) {
            it = m_offlineQueue.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    // The file is rewritten only if something left the queue. A failed save is ignored here, and
    // memory stays ahead of the file.
    if (removed)
        saveOfflineQueue(nullptr);

    QJsonArray appliedCommands;
    for (const QJsonObject &command : std::as_const(m_platformCommands)) {
        const QString platformId = commandIdOf(command);
        const QString digest = command.value(QStringLiteral("commandDigest")).toString().trimmed();
        // A website command without a well-formed digest is left out of the report. Reported
        // commands stay in m_platformCommands until forgetPlatformCommands removes them; until
        // then their handled ids keep them out of further patches.
        if (platformSet.contains(platformId) && isLowerSha256Hex(digest))
            appliedCommands.append(
                QJsonObject{{QStringLiteral("commandId"), platformId}, {QStringLiteral("commandDigest"), digest}});
    }
    if (!appliedCommands.isEmpty())
        emit tarsennOfflineCommandsApplied(m_missionKey, m_sceneName, m_slotIndex, appliedCommands);

    // The pending id has to be cleared before the next call, because sendOfflinePatch returns
    // while it is set. The next patch therefore waits for the last id of this one.
    m_patchCommandIds.remove(id);
    if (m_patchCommandIds.isEmpty() && !m_pendingPatchId.isEmpty()) {
        m_pendingPatchId.clear();
        sendOfflinePatch();
    }
    emit offlineQueueChanged(pendingOfflineCommandCount());
}

// Drops website commands by id and then tries a new patch, which does nothing if one is still in
// flight. Blank and overlong ids are skipped, and a list with no usable id has no effect at all.
void NodeEditorLocalServer::forgetPlatformCommands(const QStringList &commandIds)
{
    QSet<QString> ids;
    for (const QString &raw : commandIds) {
        const QString id = raw.trimmed();
        if (!id.isEmpty() && id.size() <= 128)
            ids.insert(id);
    }
    if (ids.isEmpty())
        return;
    for (auto it = m_platformCommands.begin(); it != m_platformCommands.end();) {
        if (ids.contains(commandIdOf(*it)))
            it = m_platformCommands.erase(it);
        else
            ++it;
    }
    emit offlineQueueChanged(pendingOfflineCommandCount());
    sendOfflinePatch();
}
