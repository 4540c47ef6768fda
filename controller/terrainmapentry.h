#pragma once

#include <QJsonObject>
#include <QVariantMap>

// One map of the platform's terrain map list as the interface reads it: always
// the same 13 keys, each with a usable value whatever the server sent.
QVariantMap terrainMapEntryFromJson(const QJsonObject &map);
