// Node editor server: the check every "device.command" passes before it may
// reach the game, the offline queue or the website command set. The command
// is rebuilt from the fields known here, so nothing else the sender wrote
// travels on.
#include "servers/nodeeditorlocalserver.h"

#include "servers/nodeeditorvalidators.h"

#include <cmath>

namespace {

// Checks a command in stages (envelope, identifiers and context, capability with operation,
// optional times and context fields) and copies what passes into a new object. The first failed
// stage ends the check with an error text. The code keeps no state, so the result depends on the
// given JSON alone. Required text goes through trimmedText(), which turns a missing or non-string
// value into an empty string for one later test to refuse.
QString trimmedText(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    return value.isString() ? value.toString().trimmed() : QString();
}

// Matches the pair, not each word alone: "open" is accepted for "switch.position" but refused for
// "breaker.energy". The comparison is case-sensitive, and a new capability stays refused until it
// is added here.
bool isWhitelisted(const QString &capability, const QString &operation)
{
    if (capability == QLatin1String("switch.position"))
        return operation == QLatin1String("open") || operation == QLatin1String("close");
    if (capability == QLatin1String("breaker.energy"))
        return operation == QLatin1String("charge");
    return false;
}

} // namespace

// Writes sanitised only on success and error only on failure; either pointer may be null.
bool NodeEditorLocalServer::validateDeviceCommand(const QJsonObject &command, QJsonObject *sanitised, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };

    const QJsonValue type = command.value(QStringLiteral("type"));
    const QJsonValue protocol = command.value(QStringLiteral("protocol"));
    if (!type.isString() || type.toString() != QLatin1String("device.command") || !protocol.isString()
        || protocol.toString() != QLatin1String(kProtocol))
        return fail(QStringLiteral("命令类型或协议版本无效"));

    const QString commandId = trimmedText(command, "commandId");
    const QString capability = trimmedText(command, "capability");
    const QString operation = trimmedText(command, "operation");
    const QString missionKey = trimmedText(command, "missionKey");
    const QString sceneName = trimmedText(command, "sceneName");
    const QJsonArray deviceIds =
        command.value(QStringLiteral("target")).toObject().value(QStringLiteral("persistentDeviceIds")).toArray();
    QString deviceId;
    // One command addresses one device. No ID, two IDs or a numeric ID leave deviceId empty, which
    // the next test refuses.
    if (deviceIds.size() == 1 && deviceIds.at(0).isString())
        deviceId = deviceIds.at(0).toString().trimmed();
    int slotIndex = 0;
    // Lengths are measured after trimming, so surrounding spaces do not count. The slot runs from
    // -1 to 99, and -1 is also the value m_slotIndex has before a game reports its context.
    if (commandId.isEmpty() || commandId.size() > 128 || deviceId.isEmpty() || deviceId.size() > 256
        || missionKey.size() > 256 || sceneName.size() > 256
        || !jsonIntegerInRange(command.value(QStringLiteral("slotIndex")), -1, 99, &slotIndex) || missionKey.isEmpty()
        || sceneName.isEmpty())
        return fail(QStringLiteral("命令必须包含有界的 commandId、实时/存档槽位、单一稳定设备 ID、关卡和场景"));

    if (!isWhitelisted(capability, operation))
        return fail(QStringLiteral("当前设备能力或操作不在安全白名单中"));

    QJsonObject result{
        {QStringLiteral("type"), QStringLiteral("device.command")},
        {QStringLiteral("protocol"), QLatin1String(kProtocol)},
        {QStringLiteral("commandId"), commandId},
        {QStringLiteral("missionKey"), missionKey},
        {QStringLiteral("sceneName"), sceneName},
        {QStringLiteral("slotIndex"), slotIndex},
        {QStringLiteral("target"),
         QJsonObject{{QStringLiteral("persistentDeviceIds"), QJsonArray{deviceId}}}},
        {QStringLiteral("capability"), capability},
        {QStringLiteral("operation"), operation},
    };
    // Derived from the operation, so a "value" written by the sender is ignored: "close" gives
    // "closed" and "open" gives "open".
    if (capability == QLatin1String("switch.position"))
        result.insert(QStringLiteral("value"),
                      operation == QLatin1String("open") ? QStringLiteral("open") : QStringLiteral("closed"));

    // Both times are optional. A number must be finite and above zero; a string is checked for
    // length only, not for being a date.
    for (const char *key : {"createdAt", "expiresAt"}) {
        const QJsonValue value = command.value(QLatin1StringView(key));
        if (value.isDouble()) {
            const double number = value.toDouble();
            if (!std::isfinite(number) || number <= 0)
                return fail(QStringLiteral("命令时间字段无效"));
        } else if (value.isString()) {
            const qsizetype length = value.toString().size();
            if (length < 1 || length > 64)
                return fail(QStringLiteral("命令时间字段无效"));
        } else {
            // Null, a boolean, an object or a missing field is left out of the result without
            // failing the command.
            continue;
        }
        result.insert(QLatin1StringView(key), value);
    }

    // Optional context is copied unchanged. An overlong string fails the whole command, while a
    // value that is neither string nor number is just dropped.
    for (const char *key : {"gameSessionId", "saveId", "sceneId", "sceneRevision", "baseRevision", "clientId"}) {
        const QJsonValue value = command.value(QLatin1StringView(key));
        if (value.isString() && value.toString().size() > 256)
            return fail(QStringLiteral("命令上下文字段过长"));
        if (value.isString() || value.isDouble())
            result.insert(QLatin1StringView(key), value);
    }

    if (sanitised)
        *sanitised = result;
    return true;
}
