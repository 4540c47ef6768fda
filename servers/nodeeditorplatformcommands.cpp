// Node editor server: intake of the commands that the player prepared on the
// platform's website for the game's current context. A batch is checked as a
// whole and replaces the previous one only when every command passes.
#include "servers/nodeeditorlocalserver.h"

#include "servers/nodeeditorvalidators.h"

namespace {

constexpr qsizetype kMaxPlatformBatch = 256;
constexpr qint64 kOldestCreationSecs = 2592000;   // 30 days
constexpr qint64 kCreationToleranceSecs = 300;
constexpr qint64 kLongestLifetimeSecs = 2592300;  // 30 days and 300 s

} // namespace

bool NodeEditorLocalServer::acceptPlatformOfflineCommands(quint64 gameGeneration, quint64 contextGeneration,
                                                          const QString &missionKey, const QString &sceneName,
                                                          int slotIndex, const QJsonArray &commands, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QString mission = missionKey.trimmed();
    const QString scene = sceneName.trimmed();
    // The generations tell a batch fetched for an earlier context apart even
    // when the names happen to match again.
    if (!isRunning() || !m_gameSocket || gameGeneration != m_gameGeneration
        || contextGeneration != m_contextGeneration || mission != m_missionKey || scene != m_sceneName
        || slotIndex != m_slotIndex)
        return fail(QStringLiteral("游戏场景已切换，已丢弃过期的官网离线命令响应"));
    if (commands.size() > kMaxPlatformBatch)
        return fail(QStringLiteral("官网离线命令超过 256 条安全上限"));

    const QDateTime now = QDateTime::currentDateTimeUtc();
    QHash<QString, QJsonObject> batch;
    for (const QJsonValue &element : commands) {
        if (!element.isObject())
            return fail(QStringLiteral("官网离线命令不是 JSON 对象"));
        QJsonObject command;
        QString validatorError;
        const bool valid = validateDeviceCommand(element.toObject(), &command, &validatorError);
        const QJsonValue slot = command.value(QStringLiteral("slotIndex"));
        const int commandSlot = slot.isDouble() ? slot.toInt(-1) : -1;
        if (!valid || command.value(QStringLiteral("missionKey")).toString() != mission
            || command.value(QStringLiteral("sceneName")).toString() != scene || commandSlot != slotIndex)
            return fail(!validatorError.isEmpty() ? validatorError : QStringLiteral("官网离线命令场景不匹配"));

        const QJsonValue digestValue = element.toObject().value(QStringLiteral("commandDigest"));
        const QString digest = digestValue.isString() ? digestValue.toString().trimmed() : QString();
        if (!isLowerSha256Hex(digest))
            return fail(QStringLiteral("官网离线命令缺少有效的 canonical 摘要"));
        command.insert(QStringLiteral("commandDigest"), digest);

        const QDateTime createdAt = parseJsonTime(command.value(QStringLiteral("createdAt")));
        const QDateTime expiresAt = parseJsonTime(command.value(QStringLiteral("expiresAt")));
        if (!createdAt.isValid() || !expiresAt.isValid() || createdAt < now.addSecs(-kOldestCreationSecs)
            || expiresAt <= now || createdAt > now.addSecs(kCreationToleranceSecs)
            || expiresAt > createdAt.addSecs(kLongestLifetimeSecs))
            return fail(QStringLiteral("官网离线命令时间范围无效"));

        // Of several commands for one device and capability the newest wins;
        // on equal times the later one in the array.
        const QString key = commandContextKey(command);
        const auto existing = batch.constFind(key);
        if (existing == batch.cend() || commandTimeMs(command) >= commandTimeMs(*existing))
            batch.insert(key, command);
    }

    m_platformCommands = batch;
    emit offlineQueueChanged(pendingOfflineCommandCount());
    sendOfflinePatch();
    return true;
}
