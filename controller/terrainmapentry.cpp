/*
 * Turns one map object from the server's JSON into the key and value map the interface reads. Each
 * member is converted on its own by a small reader that replaces a missing or wrongly typed value,
 * so one bad field does not cost the whole entry.
 */
#include "controller/terrainmapentry.h"

#include "json/jsoninteger.h"
#include "controller/utilities.h"

#include <limits>

namespace {

// A missing, non-numeric or out-of-range value gives 0. For example 3000000000 exceeds the largest
// int, 2147483647, and becomes 0 instead of a wrapped negative number.
int wholeInt(const QJsonValue &value)
{
    qint64 number = 0;
    if (!jsonToBoundedInteger(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), number))
        return 0;
    return int(number);
}

// The fallback replaces only values that are not strings; a number is not converted to text.
QString text(const QJsonValue &value, const QString &fallback = {})
{
    return value.isString() ? value.toString() : fallback;
}

} // namespace

QVariantMap terrainMapEntryFromJson(const QJsonObject &map)
{
    const QJsonValue area = map.value(QStringLiteral("area_km2"));
    // Read once, as its type is tested before it is converted; anything but an object becomes an
    // empty map.
    const QJsonValue bounds = map.value(QStringLiteral("bounds"));
    return QVariantMap{
        {QStringLiteral("id"), wholeInt(map.value(QStringLiteral("id")))},
        {QStringLiteral("mapKey"), text(map.value(QStringLiteral("map_key")))},
        // An empty name stays empty; only a missing or odd one is replaced.
        {QStringLiteral("name"), text(map.value(QStringLiteral("name")), QStringLiteral("未命名地图"))},
        {QStringLiteral("thumbnailUrl"), text(map.value(QStringLiteral("thumb_url")))},
        {QStringLiteral("areaKm2"), jsonRealOr(area, 0.0, 1e9, 0.0)},
        {QStringLiteral("width"), wholeInt(map.value(QStringLiteral("width")))},
        {QStringLiteral("height"), wholeInt(map.value(QStringLiteral("height")))},
        {QStringLiteral("format"), text(map.value(QStringLiteral("format")))},
        {QStringLiteral("createdAt"), text(map.value(QStringLiteral("created_at")))},
        {QStringLiteral("updatedAt"), text(map.value(QStringLiteral("updated_at")))},
        {QStringLiteral("hasGameSave"), jsonValueToBool(map.value(QStringLiteral("has_game_save")), false)},
        {QStringLiteral("gameSaveUpdatedAt"), text(map.value(QStringLiteral("game_save_updated_at")))},
        {QStringLiteral("bounds"), bounds.isObject() ? bounds.toObject().toVariantMap() : QVariantMap()},
    };
}
