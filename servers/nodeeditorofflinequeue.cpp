// Node editor server: the offline command queue. Commands given while no game
// is connected are kept per user in a file sealed with the user's data
// protection and replaced atomically on every change.
#include "servers/nodeeditorlocalserver.h"

#include "controller/sessionprotection.h"
#include "json/jsoninteger.h"
#include "platform/safefile.h"
#include "platform/sha256.h"
#include "servers/nodeeditorvalidators.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QUuid>
#include <QWebSocket>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kMaxQueueAgeSecs = 2592000; // 30 days
// A queue time may lie up to five minutes in the future, so a small step back of the system clock
// does not throw away fresh commands.
constexpr qint64 kMaxClockAheadSecs = 300;
constexpr qint64 kWriteChunkBytes = 65536;
// 256 commands of at most one bridge message each, sealed and in Base64, stay
// well below this.
constexpr qint64 kMaxQueueFileBytes = 32 * 1024 * 1024;

QString uuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Both limits are inclusive: a command queued exactly 30 days ago still counts, and one stamped
// 301 seconds ahead does not. A time that could not be parsed is invalid and is refused.
bool isQueuedAtAcceptable(const QDateTime &queuedAt, const QDateTime &now)
{
    return queuedAt.isValid() && queuedAt >= now.addSecs(-kMaxQueueAgeSecs)
        && queuedAt <= now.addSecs(kMaxClockAheadSecs);
}

// Syncing the file alone does not make its new name durable; the folder entry needs its own fsync
// after the rename. Failure is ignored, because the new file is already in place by then.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// Builds the key under which a command replaces an earlier one for the same target. Mission m1,
// scene s1, slot 3, device d7 and capability power give "m1|s1|3|d7|power". An empty result means
// that the command cannot be queued.
QString NodeEditorLocalServer::commandContextKey(const QJsonObject &command)
{
    const auto text = [&command](const char *key) {
        const QJsonValue value = command.value(QLatin1StringView(key));
        return value.isString() ? value.toString().trimmed() : QString();
    };
    const QString capability = text("capability");
    const QString missionKey = text("missionKey");
    const QString sceneName = text("sceneName");
    const QJsonArray ids =
        command.value(QStringLiteral("target")).toObject().value(QStringLiteral("persistentDeviceIds")).toArray();
    // Only a command for exactly one device has a key; none, several or a non-string id give an
    // empty device id and so no key.
    const QString deviceId = ids.size() == 1 && ids.at(0).isString() ? ids.at(0).toString().trimmed() : QString();
    int slotIndex = -1;
    if (capability.isEmpty() || deviceId.isEmpty() || missionKey.isEmpty() || sceneName.isEmpty()
        || !jsonIntegerInRange(command.value(QStringLiteral("slotIndex")), 0, 99, &slotIndex))
        return {};
    return missionKey + QLatin1Char('|') + sceneName + QLatin1Char('|') + QString::number(slotIndex)
        + QLatin1Char('|') + deviceId + QLatin1Char('|') + capability;
}

// Gives the time by which sendOfflinePatch picks a winner: createdAt as seconds, then createdAt as
// ISO text, then queuedAt, otherwise 0. Locally queued commands have lost their createdAt, so
// queuedAt decides for them. A command without any usable time ranks as the oldest.
qint64 NodeEditorLocalServer::commandTimeMs(const QJsonObject &command)
{
    const QJsonValue createdAt = command.value(QStringLiteral("createdAt"));
    // Beyond the year 9999 a number is no time.
    if (qint64 ms = 0; jsonSecondsToMilliseconds(createdAt, 253402300799LL, ms))
        return ms;
    if (createdAt.isString()) {
        const QDateTime time = parseIsoTime(createdAt.toString());
        if (time.isValid())
            return time.toMSecsSinceEpoch();
    }
    const QJsonValue queuedAt = command.value(QStringLiteral("queuedAt"));
    if (queuedAt.isString()) {
        const QDateTime time = parseIsoTime(queuedAt.toString());
        if (time.isValid())
            return time.toMSecsSinceEpoch();
    }
    return 0;
}

// Counts keys, not commands: three local and two website commands with one key in common give
// four, since only one of a clashing pair is sent. The count covers all contexts, not just the
// current one.
int NodeEditorLocalServer::pendingOfflineCommandCount() const
{
    int count = int(m_offlineQueue.size());
    for (auto it = m_platformCommands.cbegin(); it != m_platformCommands.cend(); ++it) {
        if (!m_offlineQueue.contains(it.key()))
            ++count;
    }
    return count;
}

// Hashing the user scope gives each user a file name of fixed length with no characters that could
// upset the path. The result is empty without a base folder or a user scope, and callers have to
// test for that.
QString NodeEditorLocalServer::offlineQueueFilePath() const
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty() || m_userScope.isEmpty())
        return {};
    return base + QStringLiteral("/NodeEditor/offline/") + QString::fromLatin1(Sha256::hashHex(m_userScope.toUtf8()))
        + QStringLiteral(".bin");
}

// Stores a command for later and answers the sender as soon as it is on disk. On failure the queue
// is back in its former state, the sender gets no message from here, and the caller receives the
// reason through error.
bool NodeEditorLocalServer::enqueueOfflineCommand(QWebSocket *sender, QJsonObject command, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // A queued command has no expiry of its own; the queue keeps its own time.
    command.remove(QStringLiteral("createdAt"));
    command.remove(QStringLiteral("expiresAt"));
    // Pruning before the limit check lets expired commands make room for the new one.
    pruneExpiredOfflineCommands();

    QString commandId = commandIdOf(command);
    if (commandId.isEmpty()) {
        // The id is needed in both replies and later in the game's acknowledgement, so a command
        // that came without one gets it here.
        commandId = uuidText();
        command.insert(QStringLiteral("commandId"), commandId);
    }
    const QString key = commandContextKey(command);
    if (key.isEmpty())
        return fail(QStringLiteral("离线命令缺少稳定设备 ID 或 capability"));
    // A full queue still takes a command whose key is present, because that replaces an entry and
    // does not add one.
    if (!m_offlineQueue.contains(key) && m_offlineQueue.size() >= kMaxOfflineCommands)
        return fail(QStringLiteral("离线控制队列已达 256 条上限，请先进入游戏应用已保存命令"));

    // This stamp drives both the expiry in pruneExpiredOfflineCommands and the order in
    // commandTimeMs.
    command.insert(QStringLiteral("queuedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    const auto previous = m_offlineQueue.constFind(key);
    // The old command is copied before the insert overwrites it, so that a failed save can restore
    // it.
    const std::optional<QJsonObject> replaced =
        previous != m_offlineQueue.cend() ? std::optional<QJsonObject>(*previous) : std::nullopt;
    m_offlineQueue.insert(key, command);

    QString saveError;
    // Memory and file have to agree before success is reported; otherwise the sender would be told
    // of a command that a restart loses.
    if (!saveOfflineQueue(&saveError)) {
        if (replaced)
            m_offlineQueue.insert(key, *replaced);
        else
            m_offlineQueue.remove(key);
        return fail(saveError);
    }

    emit offlineQueueChanged(pendingOfflineCommandCount());
    // Both replies go out together, as no game will answer for this command now. The second ends
    // the sender's wait, while applied=false says that the command is saved but has not taken
    // effect.
    sendJson(sender, QJsonObject{{QStringLiteral("type"), QStringLiteral("command.accepted")},
                                 {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                                 {QStringLiteral("commandId"), commandId},
                                 {QStringLiteral("queuedOffline"), true}});
    sendJson(sender, QJsonObject{{QStringLiteral("type"), QStringLiteral("command.completed")},
                                 {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                                 {QStringLiteral("commandId"), commandId},
                                 {QStringLiteral("queuedOffline"), true},
                                 {QStringLiteral("applied"), false}});
    return true;
}

// Drops commands that are too old from both sources. Local ones are judged by queuedAt and the
// 30-day window, website ones by their own expiresAt. A time that is missing or unreadable counts
// as expired.
void NodeEditorLocalServer::pruneExpiredOfflineCommands()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    bool queueChanged = false;
    for (auto it = m_offlineQueue.begin(); it != m_offlineQueue.end();) {
        if (!isQueuedAtAcceptable(parseIsoTime(it->value(QStringLiteral("queuedAt")).toString()), now)) {
            it = m_offlineQueue.erase(it);
            queueChanged = true;
        } else {
            ++it;
        }
    }
    bool platformChanged = false;
    for (auto it = m_platformCommands.begin(); it != m_platformCommands.end();) {
        const QDateTime expiresAt = parseJsonTime(it->value(QStringLiteral("expiresAt")));
        // The moment of expiry itself already counts as expired.
        if (!expiresAt.isValid() || expiresAt <= now) {
            it = m_platformCommands.erase(it);
            platformChanged = true;
        } else {
            ++it;
        }
    }
    // Website commands are not part of the file, so their removal alone needs no save.
    if (queueChanged)
        saveOfflineQueue(nullptr); // memory keeps the pruned state either way
    if (queueChanged || platformChanged)
        emit offlineQueueChanged(pendingOfflineCommandCount());
}

// Replaces the queue in memory with the stored one for the current user. Every failure to read,
// unseal or parse leaves an empty queue and still emits the count, so listeners do not keep an old
// number.
void NodeEditorLocalServer::loadOfflineQueue()
{
    m_offlineQueue.clear();
    const QString path = offlineQueueFilePath();
    FileSnapshot file = readFileSnapshot(path, kMaxQueueFileBytes);
    // A save cut short between its two renames leaves only the previous version.
    if (file.error == SnapshotError::NotFound)
        file = readFileSnapshot(path + QStringLiteral(".previous"), kMaxQueueFileBytes);
    if (path.isEmpty() || !file.ok()) {
        emit offlineQueueChanged(0);
        return;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(unprotectSessionData(file.data), &parseError);
    const QJsonObject root = document.isObject() ? document.object() : QJsonObject();
    // The user scope inside the sealed data must match as well as the file name, so a file copied
    // under another user's name is not taken over.
    if (parseError.error != QJsonParseError::NoError || root.value(QStringLiteral("schema")).toInteger(0) != 1
        || root.value(QStringLiteral("userScope")).toString() != m_userScope) {
        // Another user's or a later format's file stays until the next save.
        emit offlineQueueChanged(0);
        return;
    }

    const QDateTime now = QDateTime::currentDateTimeUtc();
    bool rewrite = false;
    for (const QJsonValue &element : root.value(QStringLiteral("commands")).toArray()) {
        // Elements beyond the limit are ignored and do not by themselves cause a rewrite.
        if (m_offlineQueue.size() >= kMaxOfflineCommands)
            break;
        QJsonObject command;
        // Stored commands pass the same kind of check as a device command from outside, and only
        // the validated copy enters the queue.
        if (!validateDeviceCommand(element.toObject(), &command, nullptr)) {
            rewrite = true;
            continue;
        }
        command.remove(QStringLiteral("createdAt"));
        command.remove(QStringLiteral("expiresAt"));
        const QString queuedAt = element.toObject().value(QStringLiteral("queuedAt")).toString();
        // The original queue time is kept, not renewed, so restarting does not extend a command's
        // 30 days. It is read from the stored element and put back into the validated copy.
        if (queuedAt.isEmpty() || queuedAt.size() > 64 || !isQueuedAtAcceptable(parseIsoTime(queuedAt), now)) {
            rewrite = true;
            continue;
        }
        command.insert(QStringLiteral("queuedAt"), queuedAt);
        const QString key = commandContextKey(command);
        // If two elements share a key, the later one in the file wins.
        if (!key.isEmpty())
            m_offlineQueue.insert(key, command);
    }
    // Writes the queue back without the rejected elements, so that they are not examined again at
    // every start.
    if (rewrite)
        saveOfflineQueue(nullptr);
    emit offlineQueueChanged(pendingOfflineCommandCount());
}

// Writes the whole queue to a temporary file, syncs it and renames it over the old one, with the
// old version kept as ".previous" until that has worked. A failure returns false and removes the
// temporary file; the queue in memory is not touched.
bool NodeEditorLocalServer::saveOfflineQueue(QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };

    QStringList keys = m_offlineQueue.keys();
    // Sorted keys give the stored commands an order that does not depend on the container.
    std::sort(keys.begin(), keys.end());
    QJsonArray commands;
    for (const QString &key : std::as_const(keys))
        commands.append(m_offlineQueue.value(key));
    const QByteArray sealed = protectSessionData(toCompactJson(QJsonObject{
        {QStringLiteral("schema"), 1}, {QStringLiteral("userScope"), m_userScope}, {QStringLiteral("commands"), commands}}));
    // An empty result means that sealing failed; stopping here keeps the old file and avoids
    // writing an empty one.
    if (sealed.isEmpty())
        return fail(QStringLiteral("无法加密离线控制队列"));

    const QString path = offlineQueueFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    if (path.isEmpty() || !QDir().mkpath(folder))
        return fail(QStringLiteral("无法创建离线控制队列目录"));

    // The temporary file lies in the target folder because a rename is atomic only within one file
    // system.
    const QString temporary = folder + QStringLiteral("/.node-editor-offline-") + uuidText() + QStringLiteral(".tmp");
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    // O_EXCL and O_NOFOLLOW refuse a name that already exists, links included, and mode 0600 lets
    // only the owner read the file.
    const int fd = ::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(QStringLiteral("无法创建离线控制队列临时文件（Windows 错误 %1）").arg(errno));

    int writeError = 0;
    // write may take fewer bytes than asked, so the offset moves by what was really written.
    // 150000 bytes go out as 65536, 65536 and 18928 if each call takes its full chunk. An
    // interrupted call is repeated, and a call that writes nothing counts as an I/O error, which
    // prevents an endless loop.
    for (qint64 offset = 0; offset < sealed.size() && writeError == 0;) {
        const qint64 chunk = qMin<qint64>(kWriteChunkBytes, sealed.size() - offset);
        const ssize_t written = ::write(fd, sealed.constData() + offset, size_t(chunk));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            writeError = written < 0 ? errno : EIO;
        else
            offset += written;
    }
    // The data must be on disk before the rename; otherwise a power cut could leave the final name
    // on an incomplete file.
    if (writeError == 0 && ::fsync(fd) != 0)
        writeError = errno;
    ::close(fd);
    if (writeError != 0) {
        ::unlink(nativeTemporary.constData());
        return fail(QStringLiteral("无法持久化离线控制队列（Windows 错误 %1）").arg(writeError));
    }

    const QByteArray nativePath = QFile::encodeName(path);
    const QByteArray nativePrevious = QFile::encodeName(path + QStringLiteral(".previous"));
    ::unlink(nativePrevious.constData());
    struct stat existing {};
    // On the first save there is no old version, and the step that keeps one is skipped.
    const bool existed = ::lstat(nativePath.constData(), &existing) == 0;
    // A second name keeps the old version while the new one is renamed over
    // it, so the queue file is never missing.
    bool linked = false;
    if (existed) {
        linked = ::link(nativePath.constData(), nativePrevious.constData()) == 0;
        // Where the file system allows no hard link, the old file is moved aside instead. Then the
        // main name is missing for a moment, which is the case loadOfflineQueue covers by reading
        // ".previous".
        if (!linked && ::rename(nativePath.constData(), nativePrevious.constData()) != 0) {
            ::unlink(nativeTemporary.constData());
            return fail(QStringLiteral("无法保留离线控制队列的上一版本"));
        }
    }
    if (::rename(nativeTemporary.constData(), nativePath.constData()) != 0) {
        // After a link the main name still holds the old version, so only the second name is
        // removed. After a move the old version has to be renamed back.
        if (linked)
            ::unlink(nativePrevious.constData());
        else if (existed)
            ::rename(nativePrevious.constData(), nativePath.constData());
        ::unlink(nativeTemporary.constData());
        return fail(QStringLiteral("无法原子替换离线控制队列"));
    }
    ::unlink(nativePrevious.constData());
    // Comes last, so that one sync covers both the rename and the removal of the previous version.
    syncFolder(folder);
    return true;
}
