#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariantList>

// Rules of the application catalogue's content tables. None keeps state.

// The catalogue's lenient flag: a bool as is; a whole 32-bit number true when
// not 0 (a fraction counts as 0); a trimmed text "1", "true", "yes", "on" true
// and "0", "false", "no", "off" false (words ignoring case); else the default.
bool jsonFlag(const QJsonValue &value, bool defaultValue);

// Maintenance keys first ("维护开关", "maintenance", "MaintenanceMode", flag
// default false), then the switch keys ("应用开关", "enabled",
// "ApplicationSwitch", flag default true, false meaning maintenance). Absent
// keys never count.
bool isApplicationInMaintenance(const QJsonObject &row);

// The rows of a content table reply: "data" as an array, or as a text holding
// one. Elements that are not objects are skipped.
QJsonArray contentTableRows(const QJsonObject &reply);

// "name,table,type/..." to a list of {"name", "table", "type"} maps; entries
// with fewer than three fields, an empty name or table, or a table seen
// before (ignoring case) are skipped.
QVariantList parseCatalogCategories(const QString &text);

// The game's own row: "中文名" equal to "Kestrafen" or "英文名" equal to
// "PowerKestrafen" ignoring case, both compared untrimmed.
bool isGameCatalogRow(const QJsonObject &row);

// The catalogue's built-in menu classification.
inline constexpr char kDefaultMenuClassification[] = "案例,projects,案例/应用,application,应用/";
