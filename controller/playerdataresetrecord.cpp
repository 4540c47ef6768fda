/*
 * Stores the note that a player's server data is gone while the local cleanup is still due, and
 * turns the server's reset reply into a plain result. The settings hold one such record under
 * fixed keys, so saving for a second user replaces the first. Writing and clearing both end with a
 * read that confirms the change. The reply reader touches no settings and depends only on its
 * arguments.
 */
#include "controller/playerdataresetrecord.h"

#include "controller/utilities.h"
#include "platform/settingsfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kGroup = QStringLiteral("playerDataResetRecovery");
const QString kServerComplete = QStringLiteral("playerDataResetRecovery/serverComplete");
const QString kUserId = QStringLiteral("playerDataResetRecovery/userId");
const QString kLocalCleanupPending = QStringLiteral("playerDataResetRecovery/localCleanupPending");

} // namespace

// Missing keys read as false and an empty id, a record that matches no user.
PlayerDataResetRecovery readPlayerDataResetRecovery(SettingsFile &settings)
{
    PlayerDataResetRecovery record;
    record.serverComplete = settings.value(kServerComplete, false).toBool();
    record.userId = settings.value(kUserId).toString().trimmed();
    record.localCleanupPending = settings.value(kLocalCleanupPending, false).toBool();
    return record;
}

// Both flags and the same non-empty id are required, so a half-written record has no effect. Only
// the given id is trimmed here; the record's id was trimmed when read.
bool matchesPlayerDataResetRecovery(const PlayerDataResetRecovery &record, const QString &userId)
{
    const QString id = userId.trimmed();
    return record.serverComplete && record.localCleanupPending && !id.isEmpty() && record.userId == id;
}

bool savePlayerDataResetRecovery(SettingsFile &settings, const QString &userId)
{
    const QString id = userId.trimmed();
    if (id.isEmpty())
        return false;
    settings.setValue(kServerComplete, true);
    settings.setValue(kUserId, id);
    settings.setValue(kLocalCleanupPending, true);
    if (!settings.sync())
        return false;
    // A successful sync is not taken as proof: the values are read again and must match.
    return matchesPlayerDataResetRecovery(readPlayerDataResetRecovery(settings), id);
}

// Removes the record only if it belongs to this user; another account's pending cleanup stays and
// the result is false.
bool clearPlayerDataResetRecovery(SettingsFile &settings, const QString &userId)
{
    if (!matchesPlayerDataResetRecovery(readPlayerDataResetRecovery(settings), userId))
        return false;
    settings.remove(kGroup);
    if (!settings.sync())
        return false;
    return !settings.value(kLocalCleanupPending, false).toBool();
}

PlayerDataResetServerReply readPlayerDataResetReply(int httpStatus, bool networkOk, bool timedOut,
                                                    const QString &errorText, const QByteArray &body)
{
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    const QJsonValue message = reply.value(QStringLiteral("message"));
    const QJsonValue data = reply.value(QStringLiteral("data"));

    PlayerDataResetServerReply result;
    // Stricter than a status check: a missing or non-numeric code becomes -1 and is refused, and
    // so is code 0 without a data object. An unclear reply thus never starts the local deletion.
    result.accepted = networkOk && httpStatus >= 200 && httpStatus <= 299
        && reply.value(QStringLiteral("code")).toInt(-1) == 0 && data.isObject();

    if (!result.accepted) {
        result.message = message.isString() ? message.toString() : QString();
        // The server's own message wins, then the timeout text, then the transfer error; the fixed
        // sentence remains for a reply that gives no reason at all.
        if (result.message.isEmpty())
            result.message = timedOut
                ? QStringLiteral("服务器清除超时，无法确认是否完成；请勿立即重试，先刷新资料或联系管理员核查")
                : errorText;
        if (result.message.isEmpty())
            result.message = QStringLiteral("服务器没有确认游戏数据清除完成");
        return result;
    }

    const QJsonObject details = data.toObject();
    const QJsonValue summary = details.value(QStringLiteral("summary"));
    result.summary = summary.isString() ? summary.toString().trimmed() : QString();
    result.message = message.isString() ? message.toString() : QStringLiteral("游戏数据已永久清除");
    const QJsonArray warnings = details.value(QStringLiteral("cleanupWarnings")).toArray();
    for (const QJsonValue &warning : warnings) {
        const QString text = warning.isString() ? warning.toString().trimmed() : QString();
        if (!text.isEmpty()) {
            result.firstWarning = text;
            break;
        }
    }
    // Any entry in the warning list makes the result partial, even when the server's flag is
    // false. A list with only blank or non-text entries gives partial with an empty firstWarning.
    result.partial = jsonValueToBool(details.value(QStringLiteral("partial")), false) || !warnings.isEmpty();
    return result;
}
