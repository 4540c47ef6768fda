/*
 * Converts the remembered credentials and the open session to JSON bytes and back. Both readers go
 * through parseObject, which refuses anything but a complete JSON object; after that each member
 * is fetched on its own, so one bad member does not discard the others. The member names are the
 * stored format: a name changed in the writer or the reader alone makes that member fall back to
 * its default. No sealing happens here, so the bytes hold the password or session token as
 * readable JSON.
 */
#include "controller/sessionrecords.h"

#include "json/jsoninteger.h"
#include "controller/utilities.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <limits>

namespace {

std::optional<QJsonObject> parseObject(const QByteArray &json)
{
    if (json.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Valid JSON is not enough: a top-level array such as [] parses without error but is still
    // refused.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString stringMember(const QJsonObject &object, const char *key)
{
    // A missing member comes back as an undefined value, which is not a string, so it ends as an
    // empty result like a wrong type does. A number 5 is not turned into "5".
    const QJsonValue value = object.value(QLatin1StringView(key));
    return value.isString() ? value.toString() : QString();
}

bool boolMember(const QJsonObject &object, const char *key, bool defaultValue)
{
    // Only a JSON true or false counts; 1 or the string "true" gives the default.
    const QJsonValue value = object.value(QLatin1StringView(key));
    return value.isBool() ? value.toBool() : defaultValue;
}

int intMember(const QJsonObject &object, const char *key, int defaultValue)
{
    // The bounds are those of int, so the narrowing of out cannot change the value: 3000000000
    // lies above 2147483647 and gives defaultValue instead.
    qint64 out = 0;
    if (jsonToBoundedInteger(object.value(QLatin1StringView(key)), std::numeric_limits<int>::min(),
                             std::numeric_limits<int>::max(), out))
        return int(out);
    return defaultValue;
}

QJsonArray boundDevicesToJson(const QVariantList &devices)
{
    QJsonArray array;
    for (const QVariant &device : devices) {
        // An entry that is not a map converts to an empty one and is written with empty strings
        // and "current" false. Keys other than these five are dropped.
        const QVariantMap map = device.toMap();
        array.append(QJsonObject{{QStringLiteral("name"), map.value(QStringLiteral("name")).toString()},
                                 {QStringLiteral("displayId"), map.value(QStringLiteral("displayId")).toString()},
                                 {QStringLiteral("firstSeen"), map.value(QStringLiteral("firstSeen")).toString()},
                                 {QStringLiteral("lastSeen"), map.value(QStringLiteral("lastSeen")).toString()},
                                 {QStringLiteral("current"), map.value(QStringLiteral("current")).toBool()}});
    }
    return array;
}

QVariantList boundDevicesFromJson(const QJsonValue &value)
{
    QVariantList devices;
    // A missing or non-array value converts to an empty array, so the result is an empty list.
    const QJsonArray array = value.toArray();
    for (const QJsonValue &entry : array) {
        // The interface reads each entry as a map; anything else would only
        // show as an empty row.
        if (entry.isObject())
            devices.append(entry.toObject().toVariantMap());
    }
    return devices;
}

} // namespace

QByteArray credentialsRecordJson(const QString &username, const QString &password, bool automaticLogin)
{
    const QJsonObject record{{QStringLiteral("username"), username},
                             {QStringLiteral("password"), password},
                             {QStringLiteral("rememberPassword"), true},
                             {QStringLiteral("automaticLogin"), automaticLogin}};
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

std::optional<StoredCredentials> readCredentialsRecord(const QByteArray &json)
{
    const std::optional<QJsonObject> object = parseObject(json);
    if (!object)
        return std::nullopt;
    // An object without the expected members, even {}, still gives a value, with empty strings and
    // both flags false. Callers therefore have to check the fields and not just the optional.
    StoredCredentials credentials;
    credentials.rememberPassword = jsonValueToBool(object->value(QStringLiteral("rememberPassword")), false);
    credentials.automaticLogin = jsonValueToBool(object->value(QStringLiteral("automaticLogin")), false);
    credentials.username = stringMember(*object, "username");
    credentials.password = stringMember(*object, "password");
    return credentials;
}

QByteArray sessionRecordJson(const StoredSession &s)
{
    // Converting to UTC first keeps the instant independent of the local zone: 08:00 at UTC+8 is
    // written as 00:00 with a Z. This format has whole seconds, so milliseconds are lost.
    const QString expires = s.expiresAt.isValid() ? s.expiresAt.toUTC().toString(Qt::ISODate) : QString();
    const QJsonObject record{
        {QStringLiteral("username"), s.username},
        {QStringLiteral("userId"), s.userId},
        {QStringLiteral("displayName"), s.displayName},
        {QStringLiteral("nickname"), s.nickname},
        {QStringLiteral("playerNameFirstChangeAvailable"), s.playerNameFirstChangeAvailable},
        {QStringLiteral("playerNamePromptRequired"), s.playerNamePromptRequired},
        {QStringLiteral("playerNameRequestStatus"), s.playerNameRequestStatus},
        {QStringLiteral("playerNameRequested"), s.playerNameRequested},
        {QStringLiteral("playerNameRequestSubmittedAt"), s.playerNameRequestSubmittedAt},
        {QStringLiteral("playerNameAdminNote"), s.playerNameAdminNote},
        {QStringLiteral("email"), s.email},
        {QStringLiteral("balance"), s.balance},
        {QStringLiteral("avatarUrl"), s.avatarUrl},
        {QStringLiteral("logo"), s.logo},
        {QStringLiteral("userApplicationEnabled"), s.userApplicationEnabled},
        {QStringLiteral("userDeviceId"), s.userDeviceId},
        {QStringLiteral("userDeviceLimit"), s.userDeviceLimit},
        {QStringLiteral("userBoundDeviceCount"), s.userBoundDeviceCount},
        {QStringLiteral("userBoundDevices"), boundDevicesToJson(s.userBoundDevices)},
        {QStringLiteral("userUsageCount"), s.userUsageCount},
        {QStringLiteral("userFirstUsed"), s.userFirstUsed},
        {QStringLiteral("userLastUsed"), s.userLastUsed},
        {QStringLiteral("menuClassification"), s.menuClassification},
        {QStringLiteral("launcherSessionToken"), s.sessionToken},
        {QStringLiteral("expiresAt"), expires},
    };
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

std::optional<StoredSession> readSessionRecord(const QByteArray &json)
{
    const std::optional<QJsonObject> object = parseObject(json);
    // Past this point the read cannot fail: {} gives a session with an empty token and the
    // defaults below.
    if (!object)
        return std::nullopt;
    const QJsonObject &o = *object;
    StoredSession s;
    s.username = stringMember(o, "username");
    s.userId = stringMember(o, "userId");
    s.nickname = stringMember(o, "nickname");
    s.playerNameFirstChangeAvailable = boolMember(o, "playerNameFirstChangeAvailable", false);
    s.playerNamePromptRequired = boolMember(o, "playerNamePromptRequired", false);
    s.playerNameRequestStatus = stringMember(o, "playerNameRequestStatus");
    s.playerNameRequested = stringMember(o, "playerNameRequested");
    s.playerNameRequestSubmittedAt = stringMember(o, "playerNameRequestSubmittedAt");
    s.playerNameAdminNote = stringMember(o, "playerNameAdminNote");
    s.email = stringMember(o, "email");
    s.balance = stringMember(o, "balance");
    s.avatarUrl = stringMember(o, "avatarUrl");
    // Only a missing or non-string logo takes the fallback name; a stored empty string stays
    // empty. stringMember would hide that difference.
    const QJsonValue logo = o.value(QStringLiteral("logo"));
    s.logo = logo.isString() ? logo.toString() : QStringLiteral("OstrelTarsenn");
    // Defaults to true, so a record without this member leaves the application enabled.
    s.userApplicationEnabled = boolMember(o, "userApplicationEnabled", true);
    s.userDeviceId = stringMember(o, "userDeviceId");
    // Two steps: a missing or unusable limit becomes 3, then anything below 1 is raised to 1, so a
    // stored 0 or -5 gives 1.
    s.userDeviceLimit = qMax(1, intMember(o, "userDeviceLimit", 3));
    // Negative counts become 0. The count is read by itself and not compared with the length of
    // the device list below.
    s.userBoundDeviceCount = qMax(0, intMember(o, "userBoundDeviceCount", 0));
    s.userBoundDevices = boundDevicesFromJson(o.value(QStringLiteral("userBoundDevices")));
    s.userUsageCount = qMax(0, intMember(o, "userUsageCount", 0));
    s.userFirstUsed = stringMember(o, "userFirstUsed");
    s.userLastUsed = stringMember(o, "userLastUsed");
    s.menuClassification = stringMember(o, "menuClassification");
    // The key differs from the field name; sessionRecordJson writes the same key, and the two must
    // change together.
    s.sessionToken = stringMember(o, "launcherSessionToken");
    // The writer's "" for an unknown expiry, a missing member and a wrong type all reach the
    // parser as an empty string.
    s.expiresAt = parseServerDateTime(stringMember(o, "expiresAt"));
    return s;
}
