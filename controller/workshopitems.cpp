/*
 * Turns catalogue entries and installed mods into item maps for display, and counts the installed
 * and updatable ones along the way. The list builder pairs entries with mods, hands each pair to
 * the item builder, and takes its counts from the finished maps, so counts and rows cannot
 * disagree. Either half of a pair may be absent: an empty entry or a null mod pointer stands for
 * that, and the other half fills the fields. Catalogue values are read through helpers that
 * replace a missing or wrongly typed value with a default, so one bad field does not drop its
 * entry.
 */
#include "controller/workshopitems.h"

#include "app/imageaddress.h"
#include "net/platformorigin.h"
#include "json/decimalamount.h"
#include "json/jsoninteger.h"
#include "controller/utilities.h"

#include <QUrl>

#include <limits>

namespace {

// Gives 0 for a value the bounded reader rejects. The limits passed to it are those of int, so the
// cast at the end loses nothing. Callers treat an id of 0 as no id.
int wholeNumber(const QJsonValue &value)
{
    qint64 number = 0;
    if (!jsonToBoundedInteger(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), number))
        return 0;
    return int(number);
}

// The fallback replaces only a value that is not a string; an empty string is kept as it is.
QString stringOr(const QJsonValue &value, const QString &fallback)
{
    return value.isString() ? value.toString() : fallback;
}

// Needs both sides: without a mod or an entry there is nothing to compare. A newer version is
// enough by itself; otherwise differing package hashes count, so a package rebuilt under the same
// version number still shows as an update. An empty version or hash on either side skips that
// test.
bool hasUpdate(const QJsonObject &entry, const InstalledMod *mod)
{
    if (!mod || entry.isEmpty())
        return false;
    const QString version = stringOr(entry.value(QStringLiteral("version")), {});
    if (!version.isEmpty() && !mod->version.isEmpty() && isNewerModVersion(version, mod->version))
        return true;
    const QString hash = stringOr(entry.value(QStringLiteral("packageHash")), {});
    return !hash.isEmpty() && !mod->packageHash.isEmpty() && hash.compare(mod->packageHash, Qt::CaseInsensitive) != 0;
}

} // namespace

// The total is the number of rows in the list, so it changes with the filter.
QString WorkshopList::statusText() const
{
    if (updateCount > 0)
        return QStringLiteral("共 %1 项 · 已安装 %2 个 · %3 个可更新")
            .arg(items.size())
            .arg(installedCount)
            .arg(updateCount);
    return QStringLiteral("共 %1 项 · 已安装 %2 个").arg(items.size()).arg(installedCount);
}

bool isNewerModVersion(const QString &candidate, const QString &current)
{
    const QStringList a = candidate.split(QLatin1Char('.'));
    const QStringList b = current.split(QLatin1Char('.'));
    const qsizetype count = qMax(a.size(), b.size());
    // The first differing part decides. "1.10" against "1.9" ties on 1, then 10 > 9 gives true,
    // where a text comparison would say the opposite. "1.2" against "1.2.0" pads the missing part
    // with 0, finds no difference and gives false.
    for (qsizetype i = 0; i < count; ++i) {
        bool ok = false;
        qint64 x = i < a.size() ? a.at(i).toLongLong(&ok, 10) : 0;
        if (!ok)
            x = 0;
        qint64 y = i < b.size() ? b.at(i).toLongLong(&ok, 10) : 0;
        if (!ok)
            y = 0;
        if (x != y)
            return x > y;
    }
    return false;
}

bool workshopEntryMatchesMod(const QJsonObject &entry, const InstalledMod &mod)
{
    const int id = wholeNumber(entry.value(QStringLiteral("id")));
    // An unreadable id arrives as 0; without the positive check it would match a mod whose
    // catalogue id is also 0. Differing ids do not rule out a match, as the mod id is still tried.
    if (id > 0 && id == mod.catalogId)
        return true;
    const QString modId = stringOr(entry.value(QStringLiteral("modId")), {});
    return !modId.isEmpty() && modId.compare(mod.modId, Qt::CaseInsensitive) == 0;
}

QVariantMap buildWorkshopItem(const QJsonObject &entry, const InstalledMod *mod)
{
    const bool catalogued = !entry.isEmpty();
    // A local icon takes precedence over the catalogue's image address further down.
    const QString iconUrl = mod && !mod->iconPath.isEmpty() ? QUrl::fromLocalFile(mod->iconPath).toString() : QString();
    const QString installedAt = mod && mod->installedAt.isValid()
        ? mod->installedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
        : QString();

    QVariantMap item;
    if (catalogued) {
        QString version = stringOr(entry.value(QStringLiteral("version")), {});
        // Only the displayed version borrows the installed one. The update test reads the entry
        // itself, so the borrowed value cannot affect it.
        if (version.isEmpty() && mod)
            version = mod->version;
        const QJsonValue summary = entry.value(QStringLiteral("summary"));
        item.insert(QStringLiteral("id"), wholeNumber(entry.value(QStringLiteral("id"))));
        item.insert(QStringLiteral("modId"), stringOr(entry.value(QStringLiteral("modId")), {}));
        item.insert(QStringLiteral("displayName"),
                    stringOr(entry.value(QStringLiteral("displayName")), QStringLiteral("Mod 扩展包")));
        item.insert(QStringLiteral("author"),
                    stringOr(entry.value(QStringLiteral("authorDisplayName")), QStringLiteral("未知作者")));
        // The description steps in only when the summary is not a string; an empty summary stays
        // empty.
        item.insert(QStringLiteral("summary"),
                    summary.isString() ? summary.toString()
                                       : stringOr(entry.value(QStringLiteral("description")), {}));
        item.insert(QStringLiteral("version"), version);
        item.insert(QStringLiteral("thumbnail"),
                    iconUrl.isEmpty()
                        ? remoteImageAddress(stringOr(entry.value(QStringLiteral("iconUrl")), {}), PlatformOrigin::current())
                        : iconUrl);
        item.insert(QStringLiteral("downloadCount"), wholeNumber(entry.value(QStringLiteral("downloadCount"))));
        // Only sorts the list; a finite number of any size does.
        item.insert(QStringLiteral("rating"), jsonRealOr(entry.value(QStringLiteral("rating")), -1e9, 1e9, 0.0));
        item.insert(QStringLiteral("updatedAt"), stringOr(entry.value(QStringLiteral("updatedAt")), {}));
        item.insert(QStringLiteral("isFree"), jsonValueToBool(entry.value(QStringLiteral("isFree")), true));
        // The price as the platform wrote it, decimals and all; "0" when it
        // gave none that is an amount.
        const QString price = parseDecimalAmount(entry.value(QStringLiteral("priceGold")), true);
        item.insert(QStringLiteral("priceGold"), price.isEmpty() ? QStringLiteral("0") : price);
    } else {
        // No catalogue entry: the mod supplies what it knows, and the catalogue-only fields get
        // neutral values so the map has the same keys in both branches.
        item.insert(QStringLiteral("id"), mod ? mod->catalogId : 0);
        item.insert(QStringLiteral("modId"), mod ? mod->modId : QString());
        item.insert(QStringLiteral("displayName"), mod ? mod->displayName : QStringLiteral("Mod 扩展包"));
        item.insert(QStringLiteral("author"), mod ? mod->author : QStringLiteral("未知作者"));
        item.insert(QStringLiteral("summary"), mod ? mod->description : QString());
        item.insert(QStringLiteral("version"), mod ? mod->version : QString());
        item.insert(QStringLiteral("thumbnail"), iconUrl);
        item.insert(QStringLiteral("downloadCount"), 0);
        item.insert(QStringLiteral("rating"), 0.0);
        item.insert(QStringLiteral("updatedAt"), QString());
        item.insert(QStringLiteral("isFree"), true);
        item.insert(QStringLiteral("priceGold"), QStringLiteral("0"));
    }

    const bool update = hasUpdate(entry, mod);
    item.insert(QStringLiteral("localVersion"), mod ? mod->version : QString());
    item.insert(QStringLiteral("installed"), mod != nullptr);
    item.insert(QStringLiteral("hasUpdate"), update);
    item.insert(QStringLiteral("localFolder"), mod ? mod->localFolder : QString());
    item.insert(QStringLiteral("installedAt"), installedAt);

    QString primary;
    // The order matters: an available update wins over the other labels for an installed mod.
    // After that, an id below 1 means there is no catalogue item to fetch again, so the label
    // offers the folder instead. The id is the entry's when there is one, else the mod's own, so a
    // mod without an entry can still offer a new download.
    if (update)
        primary = QStringLiteral("更新到 v%1").arg(stringOr(entry.value(QStringLiteral("version")), {}));
    else if (mod)
        primary = item.value(QStringLiteral("id")).toInt() < 1 ? QStringLiteral("打开目录") : QStringLiteral("重新下载");
    else
        primary = item.value(QStringLiteral("isFree")).toBool() ? QStringLiteral("下载并安装") : QStringLiteral("购买并安装");
    item.insert(QStringLiteral("primaryText"), primary);
    return item;
}

WorkshopList buildWorkshopList(const QJsonArray &catalog, const QList<InstalledMod> &mods, const QString &filter)
{
    WorkshopList list;
    // Both branches add rows through here, which keeps the counters in step with the items. They
    // count rows: a mod matching two catalogue entries is counted twice in the catalogue view, and
    // one matching none is not counted there.
    auto add = [&list](const QVariantMap &item) {
        if (item.value(QStringLiteral("installed")).toBool())
            ++list.installedCount;
        if (item.value(QStringLiteral("hasUpdate")).toBool())
            ++list.updateCount;
        list.items.append(item);
    };

    if (filter == QLatin1String("installed")) {
        for (const InstalledMod &mod : mods) {
            // Stays empty when no entry matches, and the item is then built from the mod alone, so
            // an installed mod is listed even if the catalogue lacks it.
            QJsonObject match;
            for (const QJsonValue &element : catalog) {
                const QJsonObject entry = element.toObject();
                if (!entry.isEmpty() && workshopEntryMatchesMod(entry, mod)) {
                    match = entry;
                    break;
                }
            }
            add(buildWorkshopItem(match, &mod));
        }
        return list;
    }

    for (const QJsonValue &element : catalog) {
        const QJsonObject entry = element.toObject();
        if (entry.isEmpty())
            continue;
        // Points into the caller's list, or stays null when the entry is not installed. The first
        // matching mod wins, and the pointer is used only for the call below.
        const InstalledMod *installed = nullptr;
        for (const InstalledMod &mod : mods) {
            if (workshopEntryMatchesMod(entry, mod)) {
                installed = &mod;
                break;
            }
        }
        add(buildWorkshopItem(entry, installed));
    }
    return list;
}
