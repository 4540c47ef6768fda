#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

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

// "应用ID" as text: a text as it is, a whole number in decimal, else empty.
QString catalogIdText(const QJsonValue &value);

// Whether a catalogue text may serve as one folder or file name: letters,
// digits, "_", "." and "-" only, and neither "." nor "..". Callers trim first.
bool isSafePathSegment(const QString &text);

// The row's table: "_menuCategoryTable" when it is a text, else "application".
QString catalogRowTable(const QJsonObject &row);

// What the list of catalogue applications depends on besides the rows: the
// shown category, the session, the one running operation, and the files on
// disk (asked per row, only for rows of the shown category).
struct CatalogListContext
{
    QString activeCategory;
    bool offline = false;
    bool busy = false;             // applicationsBusy
    QString operationName;         // English name of the transferred or started application
    bool processRunning = false;   // the started application's process is not "not running"
    int progress = 0;              // applicationProgress
    std::function<bool(const QJsonObject &)> isInstalled;
    std::function<QString(const QJsonObject &)> installedVersion;
};

// The interface's map of one row (keys "appId" ... "actionEnabled").
QVariantMap catalogApplicationEntry(const QJsonObject &row, const CatalogListContext &context);

// The entries of the active category ("__owned": every row but the game's),
// game rows first, each group in row order; rows without any name are left out.
QVariantList catalogApplicationList(const QJsonArray &rows, const CatalogListContext &context);

// The first row whose untrimmed "英文名" equals the name ignoring case and that
// belongs to the active category (any table for "__owned"); empty when none.
QJsonObject findCatalogRow(const QJsonArray &rows, const QString &englishName, const QString &activeCategory);

// The own-applications view's key.
inline constexpr char kOwnedApplicationsCategory[] = "__owned";
