/*
 * Interprets loosely typed catalogue rows and turns them into the entries the application list
 * shows. contentTableRows and parseCatalogCategories unpack the incoming data, the small readers
 * settle flags, ids and tables, and catalogApplicationList filters the rows and has
 * catalogApplicationEntry build one map for each that remains. What depends on the machine, such
 * as installed versions or a running transfer, comes in through CatalogListContext, so the
 * functions hold no changing state of their own.
 */
#include "controller/catalogrules.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

// Accepts the several ways a switch may be written. The text " Yes " gives true and the number 2
// gives true, while the text "2" is not a known word and gives the default, as do null, arrays and
// objects.
bool jsonFlag(const QJsonValue &value, bool defaultValue)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        // toInt gives 0 for a fraction or a number outside 32 bits.
        return value.toInt(0) != 0;
    case QJsonValue::String: {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes")
            || text == QLatin1String("on"))
            return true;
        if (text == QLatin1String("0") || text == QLatin1String("false") || text == QLatin1String("no")
            || text == QLatin1String("off"))
            return false;
        return defaultValue;
    }
    default:
        return defaultValue;
    }
}

bool isApplicationInMaintenance(const QJsonObject &row)
{
    // One switch that is on is enough, whichever of the names it uses. An unreadable value counts
    // as off, so it does not block the application.
    for (const char *key : {"维护开关", "maintenance", "MaintenanceMode"}) {
        const QString name = QString::fromUtf8(key);
        if (row.contains(name) && jsonFlag(row.value(name), false))
            return true;
    }
    // The sense is reversed here, and so is the default: only a value that clearly reads as off
    // closes the application, while an unknown text leaves it open.
    for (const char *key : {"应用开关", "enabled", "ApplicationSwitch"}) {
        const QString name = QString::fromUtf8(key);
        if (row.contains(name) && !jsonFlag(row.value(name), true))
            return true;
    }
    return false;
}

// The rows may come as an array or as a string that itself holds JSON; both end in the same array.
// Anything else gives no rows, which callers cannot tell from an empty table.
QJsonArray contentTableRows(const QJsonObject &reply)
{
    const QJsonValue data = reply.value(QStringLiteral("data"));
    QJsonArray array;
    if (data.isArray()) {
        array = data.toArray();
    } else if (data.isString()) {
        const QJsonDocument document = QJsonDocument::fromJson(data.toString().toUtf8());
        if (!document.isArray())
            return {};
        array = document.array();
    } else {
        return {};
    }
    QJsonArray rows;
    for (const QJsonValue &row : std::as_const(array)) {
        // Entries that are not objects are dropped, so callers can use toObject() on each row
        // without a test.
        if (row.isObject())
            rows.append(row);
    }
    return rows;
}

// Categories are split by "/" and their fields by ",". From "A,a,t/B,A,t/C,c" only the first is
// kept: the second names the same table in another case, and the third has too few fields.
QVariantList parseCatalogCategories(const QString &text)
{
    QVariantList categories;
    QSet<QString> tables;
    const QStringList pieces = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        // Empty fields are kept so that positions hold; "A,a," is accepted with an empty type.
        const QStringList fields = piece.split(QLatin1Char(','), Qt::KeepEmptyParts);
        if (fields.size() < 3)
            continue;
        const QString name = fields.at(0).trimmed();
        const QString table = fields.at(1).trimmed();
        const QString type = fields.at(2).trimmed();
        if (name.isEmpty() || table.isEmpty() || tables.contains(table.toLower()))
            continue;
        tables.insert(table.toLower());
        categories.append(QVariantMap{{QStringLiteral("name"), name},
                                      {QStringLiteral("table"), table},
                                      {QStringLiteral("type"), type}});
    }
    return categories;
}

// Compares the names as they stand, without trimming; the Chinese name must match in case, the
// English one need not.
bool isGameCatalogRow(const QJsonObject &row)
{
    return row.value(QStringLiteral("中文名")).toString() == QLatin1String("Kestrafen")
        || row.value(QStringLiteral("英文名")).toString().compare(QLatin1String("PowerKestrafen"), Qt::CaseInsensitive)
        == 0;
}

QString catalogIdText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // toInteger gives the default 0 for a number with a fraction, so 42.5 fails the comparison
        // below and gives an empty id, while 42 gives "42".
        const qint64 whole = value.toInteger(0);
        return double(whole) == number ? QString::number(whole) : QString();
    }
    return QString();
}

bool isSafePathSegment(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_.-]+\\z"));
    // The pattern alone would accept "." and "..", which mean directories and not names, so they
    // are refused separately. Dots within a name pass, as in "a..b"; slashes and blanks do not.
    return !text.isEmpty() && text != QLatin1String(".") && text != QLatin1String("..")
        && pattern.match(text).hasMatch();
}

// A row that was never given a category belongs to the application table.
QString catalogRowTable(const QJsonObject &row)
{
    const QJsonValue table = row.value(QStringLiteral("_menuCategoryTable"));
    return table.isString() ? table.toString() : QStringLiteral("application");
}

namespace {

QString trimmedText(const QJsonObject &row, const char *key)
{
    return row.value(QString::fromUtf8(key)).toString().trimmed();
}

bool isCurrentGameEntry(const QJsonObject &row)
{
    return trimmedText(row, "中文名") == QLatin1String("Kestrafen")
        || trimmedText(row, "英文名").compare(QLatin1String("PowerKestrafen"), Qt::CaseInsensitive) == 0;
}

QString summaryOf(const QString &description)
{
    QString summary = description.simplified();
    // "0" is treated like a missing description.
    if (summary.isEmpty() || summary == QLatin1String("0"))
        summary = QStringLiteral("Ostrel 仿真与教学应用");
    // Up to 150 UTF-16 units stay whole; a text of 151 is cut to 147 plus the ellipsis, so 148.
    if (summary.size() > 150)
        summary = summary.left(147) + QStringLiteral("…");
    return summary;
}

} // namespace

// Builds the map for one row: first the facts about it, then the texts chosen from them. Whether
// it passes the category filter is settled by the caller.
QVariantMap catalogApplicationEntry(const QJsonObject &row, const CatalogListContext &context)
{
    const QString chineseName = trimmedText(row, "中文名");
    const QString englishName = trimmedText(row, "英文名");
    const QString version = trimmedText(row, "应用版本");
    const QString description = trimmedText(row, "软件说明");
    const bool maintenance = isApplicationInMaintenance(row);
    const bool current = isCurrentGameEntry(row);
    // Either callback may be unset; the application then counts as not installed, or its local
    // version as unknown.
    const bool installed = context.isInstalled && context.isInstalled(row);
    const QString localVersion = context.installedVersion ? context.installedVersion(row) : QString();
    // Any difference between the two texts counts, with no ordering: local "1.10" against "1.9" is
    // reported as an update too.
    const bool updateAvailable = installed && !localVersion.isEmpty() && !version.isEmpty() && localVersion != version;
    // The context describes a single operation, tied to its row by English name. The test for an
    // empty name keeps nameless rows from matching when no operation is named.
    const bool named = !englishName.isEmpty() && englishName.compare(context.operationName, Qt::CaseInsensitive) == 0;
    const bool transferring = context.busy && named;
    const bool running = context.processRunning && named;

    QString initials;
    if (current)
        initials = QStringLiteral("电网");
    else if (!chineseName.isEmpty())
        initials = chineseName.left(2);
    else
        initials = englishName.left(2).toUpper();

    QString stateText;
    QString actionText;
    // The first matching state wins, so maintenance hides everything else and a running
    // application is not offered an update. Offline, an application with an update falls through
    // to the installed branch and can still be started.
    if (maintenance) {
        stateText = actionText = QStringLiteral("维护中");
    } else if (current) {
        stateText = QStringLiteral("当前应用");
        actionText = QStringLiteral("返回Kestrafen");
    } else if (running) {
        stateText = QStringLiteral("运行中");
        actionText = QStringLiteral("正在运行");
    } else if (transferring) {
        stateText = QStringLiteral("处理中");
        actionText = QStringLiteral("%1% · 请稍候").arg(context.progress);
    } else if (updateAvailable && !context.offline) {
        stateText = QStringLiteral("发现更新");
        actionText = QStringLiteral("更新到 v%1").arg(version);
    } else if (installed) {
        stateText = QStringLiteral("已安装");
        actionText = context.offline ? QStringLiteral("离线启动") : QStringLiteral("启动");
    } else {
        stateText = QStringLiteral("未安装");
        actionText = QStringLiteral("下载");
    }

    const QJsonValue table = row.value(QStringLiteral("_menuCategoryTable"));
    // The progress is 0 unless this very row is being transferred. The action of the current entry
    // stays enabled during a transfer, since it only leads back; other rows are blocked until the
    // operation ends.
    return QVariantMap{
        {QStringLiteral("appId"), catalogIdText(row.value(QStringLiteral("应用ID")))},
        {QStringLiteral("displayName"), chineseName.isEmpty() ? englishName : chineseName},
        {QStringLiteral("englishName"), englishName},
        {QStringLiteral("version"), version},
        {QStringLiteral("localVersion"), localVersion},
        {QStringLiteral("summary"), summaryOf(description)},
        {QStringLiteral("fullDescription"), description},
        {QStringLiteral("updateNotes"), trimmedText(row, "更新说明")},
        {QStringLiteral("enabled"), !maintenance},
        {QStringLiteral("maintenance"), maintenance},
        {QStringLiteral("current"), current},
        {QStringLiteral("installed"), installed},
        {QStringLiteral("updateAvailable"), updateAvailable},
        {QStringLiteral("transferring"), transferring},
        {QStringLiteral("running"), running},
        {QStringLiteral("progress"), transferring ? context.progress : 0},
        {QStringLiteral("categoryName"), row.value(QStringLiteral("_menuCategoryName")).toString()},
        {QStringLiteral("categoryTable"), table.isString() ? table.toString() : QStringLiteral("application")},
        {QStringLiteral("categoryType"), row.value(QStringLiteral("_menuCategoryType")).toString()},
        {QStringLiteral("initials"), initials},
        {QStringLiteral("stateText"), stateText},
        {QStringLiteral("actionText"), actionText},
        {QStringLiteral("actionEnabled"), !maintenance && (current || (!transferring && !running))},
    };
}

QVariantList catalogApplicationList(const QJsonArray &rows, const CatalogListContext &context)
{
    // For this category the table filter is dropped and the game itself is left out. Uninstalled
    // rows are not removed here.
    const bool owned = context.activeCategory == QLatin1String(kOwnedApplicationsCategory);
    QVariantList games;
    QVariantList others;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        if (!owned && catalogRowTable(row).compare(context.activeCategory, Qt::CaseInsensitive) != 0)
            continue;
        // Without either name there would be nothing to show as a title.
        if (trimmedText(row, "中文名").isEmpty() && trimmedText(row, "英文名").isEmpty())
            continue;
        const bool current = isCurrentGameEntry(row);
        if (owned && current)
            continue;
        (current ? games : others).append(catalogApplicationEntry(row, context));
    }
    // The game's entries go first; within both groups the order of the rows is kept.
    return games + others;
}

// Returns the first row with this English name in the active category, or an empty object. For the
// owned category the name alone decides, as its rows come from several tables.
QJsonObject findCatalogRow(const QJsonArray &rows, const QString &englishName, const QString &activeCategory)
{
    const bool owned = activeCategory == QLatin1String(kOwnedApplicationsCategory);
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        if (row.value(QStringLiteral("英文名")).toString().compare(englishName, Qt::CaseInsensitive) != 0)
            continue;
        // The table must match in case here, unlike the name above.
        if (owned || catalogRowTable(row) == activeCategory)
            return row;
    }
    return {};
}
