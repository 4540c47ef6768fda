// Building the workshop list: the version order, how a catalogue entry and an
// installed mod are matched and merged into one item (with defaults for what
// the platform leaves out), the update and button rules, and which items each
// filter lists.
#include "controller/workshopitems.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>
#include <QUrl>

namespace {

// The names stand in alphabetical order because QVariantMap::keys() returns sorted keys and the
// tests compare whole lists. A key added to the items must go into its sorted place here.
const QStringList kItemKeys{"author",      "displayName", "downloadCount", "hasUpdate",   "id",        "installed",
                            "installedAt", "isFree",      "localFolder",   "localVersion", "modId",    "priceGold",
                            "primaryText", "rating",      "summary",       "thumbnail",   "updatedAt", "version"};

// Text that does not parse, or whose top level is an array, gives an empty object without an
// error. A typing slip in a row therefore tests an empty entry instead of stopping the run.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// The texts start with "Local" so that a test can tell whether a value came from the installed mod
// or from the catalogue entry. installedAt and iconPath stay unset, and a catalogId of 0 stands
// for a mod without a catalogue id.
InstalledMod installed(const QString &modId, int catalogId, const QString &version, const QString &hash = {})
{
    InstalledMod mod;
    mod.localFolder = QStringLiteral("/games/Mods/") + modId;
    mod.modId = modId;
    mod.displayName = QStringLiteral("Local ") + modId;
    mod.author = QStringLiteral("Local author");
    mod.description = QStringLiteral("Local description");
    mod.version = version;
    mod.packageHash = hash;
    mod.catalogId = catalogId;
    return mod;
}

// An item without a display name adds an empty string and is not skipped, so the result has as
// many names as the list has items.
QStringList displayNames(const QVariantList &items)
{
    QStringList names;
    for (const QVariant &item : items)
        names.append(item.toMap().value(QStringLiteral("displayName")).toString());
    return names;
}

} // namespace

// Qt Test pairs a slot with the one of the same name plus "_data" and runs it once per row, so the
// two names must change together. The class holds no state; the functions under test get their
// whole input as arguments.
class tst_WorkshopItems : public QObject
{
    Q_OBJECT

private slots:
    void versionOrder_data();
    void versionOrder();
    void matching_data();
    void matching();
    void itemFromEntry_data();
    void itemFromEntry();
    void itemFromInstalledModOnly();
    void updateAndButton_data();
    void updateAndButton();
    void listByFilter_data();
    void listByFilter();
};

// "Newer" is strict: equal versions give false. Parts are compared from left to right as numbers,
// and a part that is missing or not a number counts as 0.
void tst_WorkshopItems::versionOrder_data()
{
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("newer");

    // As numbers 10 is above 9, although the text "1.10" sorts before "1.9".
    QTest::newRow("1.10 after 1.9") << "1.10" << "1.9" << true;
    QTest::newRow("1.9 before 1.10") << "1.9" << "1.10" << false;
    // The third part missing from "1.2" counts as 0, so 1.2.0 ties with 1.2 and is no update.
    QTest::newRow("trailing zero equal") << "1.2.0" << "1.2" << false;
    QTest::newRow("longer and larger") << "1.2.1" << "1.2" << true;
    // The part "0-beta" is not a number and becomes 0, which makes the candidate 2.0, a tie.
    QTest::newRow("suffix counts as 0") << "2.0-beta" << "2.0" << false;
    QTest::newRow("text part counts as 0") << "2.x" << "2.1" << false;
    // The parts are 1, 0, 2 against 1, 0, 1, so the third part decides.
    QTest::newRow("empty parts kept") << "1..2" << "1.0.1" << true;
    QTest::newRow("equal") << "3.4.5" << "3.4.5" << false;
    QTest::newRow("major wins") << "2" << "1.99.99" << true;
}

void tst_WorkshopItems::versionOrder()
{
    QFETCH(QString, candidate);
    QFETCH(QString, current);
    QFETCH(bool, newer);
    // The argument order matters: the version on offer comes first and the one to beat second.
    QCOMPARE(isNewerModVersion(candidate, current), newer);
}

// Either key is enough for a match: the catalogue id, or the mod id without regard to case.
void tst_WorkshopItems::matching_data()
{
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<bool>("matches");

    // The installed mod is "Grid.Pack" with catalogue id 7.
    QTest::newRow("same catalogue id") << json(R"({"id":7,"modId":"other"})") << true;
    // The ids differ, 8 against 7, so this match can come from the mod id alone.
    QTest::newRow("mod id in other case") << json(R"({"id":8,"modId":"grid.pack"})") << true;
    QTest::newRow("neither") << json(R"({"id":8,"modId":"grid-pack"})") << false;
    // The id must be a JSON number; the text "7" is not converted, and the entry has no mod id to
    // fall back on.
    QTest::newRow("id as text") << json(R"({"id":"7"})") << false;
    QTest::newRow("empty mod id") << json(R"({"id":0,"modId":""})") << false;
}

void tst_WorkshopItems::matching()
{
    QFETCH(QJsonObject, entry);
    QFETCH(bool, matches);
    QCOMPARE(workshopEntryMatchesMod(entry, installed(QStringLiteral("Grid.Pack"), 7, QStringLiteral("1.0"))),
             matches);

    // A local mod without a catalogue id never matches an entry by id 0.
    QVERIFY(!workshopEntryMatchesMod(json(R"({"id":0})"), installed(QStringLiteral("x"), 0, {})));
}

// A row checks one key of the built item. The type of the expected QVariant is part of the check,
// so 0 and 0.0 are not interchangeable here.
void tst_WorkshopItems::itemFromEntry_data()
{
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");

    // Both summary and description are set, so the summary row shows which one wins. The free flag
    // is the text "false", not a JSON boolean.
    const QJsonObject full = json(R"({"id":21,"modId":"a.b","version":"1.2","displayName":"Pack","authorDisplayName":"Ann",
        "summary":"Short","description":"Long","iconUrl":"https://cdn.example/a.png","downloadCount":88,"rating":4.5,
        "updatedAt":"2025-05-01 10:00:00","isFree":"false","priceGold":30})");
    QTest::newRow("id") << full << "id" << QVariant(21);
    QTest::newRow("author") << full << "author" << QVariant("Ann");
    QTest::newRow("summary") << full << "summary" << QVariant("Short");
    QTest::newRow("thumbnail from the platform") << full << "thumbnail" << QVariant("https://cdn.example/a.png");
    // Only https (or the loopback development origin) may load; the rest shows the placeholder.
    QTest::newRow("file thumbnail from the platform")
        << json(R"({"id":1,"iconUrl":"file:///home/player/.ssh/id_rsa"})") << "thumbnail" << QVariant("");
    QTest::newRow("smb thumbnail from the platform")
        << json(R"({"id":1,"iconUrl":"smb://host/share/a.png"})") << "thumbnail" << QVariant("");
    QTest::newRow("qrc thumbnail from the platform") << json(R"({"id":1,"iconUrl":"qrc:/a.png"})") << "thumbnail"
                                                     << QVariant("");
    QTest::newRow("http thumbnail from elsewhere")
        << json(R"({"id":1,"iconUrl":"http://cdn.example/a.png"})") << "thumbnail" << QVariant("");
    QTest::newRow("rating") << full << "rating" << QVariant(4.5);
    QTest::newRow("date unchanged") << full << "updatedAt" << QVariant("2025-05-01 10:00:00");
    // The flag arrives as text and must still become a real boolean; falling back to the default
    // would give true.
    QTest::newRow("lenient free flag") << full << "isFree" << QVariant(false);
    QTest::newRow("price") << full << "priceGold" << QVariant("30");
    // Prices are amount texts as the platform wrote them, decimals kept.
    QTest::newRow("price with decimals") << json(R"({"id":1,"priceGold":12.5})") << "priceGold" << QVariant("12.5");
    // Passing this text through a double would turn "12.50" into "12.5".
    QTest::newRow("price as text keeps its zeros") << json(R"({"id":1,"priceGold":"12.50"})") << "priceGold"
                                                   << QVariant("12.50");
    // An amount that cannot be a price becomes the text "0", as with 1e300 in the next row.
    QTest::newRow("negative price") << json(R"({"id":1,"priceGold":-3})") << "priceGold" << QVariant("0");
    QTest::newRow("price 1e300") << json(R"({"id":1,"priceGold":1e300})") << "priceGold" << QVariant("0");
    // A number's amount has six decimals, rounded on its digits.
    QTest::newRow("price with seven decimals") << json(R"({"id":1,"priceGold":0.1234567})") << "priceGold"
                                               << QVariant("0.123457");
    // The item is built with a null mod pointer, which is what makes it count as not installed.
    QTest::newRow("not installed") << full << "installed" << QVariant(false);
    QTest::newRow("paid button") << full << "primaryText" << QVariant("购买并安装");

    QTest::newRow("summary falls back to the description") << json(R"({"id":1,"description":"Long"})") << "summary"
                                                           << QVariant("Long");
    // The number 5 is not turned into the name "5"; a value of the wrong type is treated like a
    // missing one.
    QTest::newRow("default name") << json(R"({"id":1,"displayName":5})") << "displayName" << QVariant("Mod 扩展包");
    QTest::newRow("default author") << json(R"({"id":1})") << "author" << QVariant("未知作者");
    // An id that is not a whole number in int range becomes 0, the value that matching refuses to
    // use as an id.
    QTest::newRow("fractional id") << json(R"({"id":1.5})") << "id" << QVariant(0);
    // 4294967296 is 2 to the power of 32, one more than even an unsigned 32-bit number can hold.
    QTest::newRow("id beyond 32 bits") << json(R"({"id":4294967296})") << "id" << QVariant(0);
    // Counts and ratings must be JSON numbers, unlike prices, which may also be texts.
    QTest::newRow("count as text") << json(R"({"id":1,"downloadCount":"88"})") << "downloadCount" << QVariant(0);
    QTest::newRow("rating as text") << json(R"({"id":1,"rating":"4.5"})") << "rating" << QVariant(0.0);
    QTest::newRow("free by default") << json(R"({"id":1})") << "isFree" << QVariant(true);
    // A flag that cannot be read ends at the same default as a missing one, free.
    QTest::newRow("free flag unreadable") << json(R"({"id":1,"isFree":"maybe"})") << "isFree" << QVariant(true);
    QTest::newRow("free button") << json(R"({"id":1})") << "primaryText" << QVariant("下载并安装");
    QTest::newRow("no installed version") << json(R"({"id":1})") << "localVersion" << QVariant("");
}

void tst_WorkshopItems::itemFromEntry()
{
    QFETCH(QJsonObject, entry);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);

    const QVariantMap item = buildWorkshopItem(entry, nullptr);
    // The key set is the same for a full entry and for one with just an id, so a reader of the
    // item need not test whether a key is there.
    QCOMPARE(item.keys(), kItemKeys);
    QCOMPARE(item.value(key), expected);
    // QVariant compares numbers by value across types, so an int 0 equals a double 0.0. Without
    // this check a changed type would go unnoticed.
    QCOMPARE(item.value(key).metaType(), expected.metaType());
}

// An empty entry stands for a mod the catalogue does not list. The texts and the version come from
// the mod, and what the mod cannot supply gets the defaults of a sparse entry.
void tst_WorkshopItems::itemFromInstalledModOnly()
{
    InstalledMod mod = installed(QStringLiteral("local.mod"), 0, QStringLiteral("0.3"));
    mod.iconPath = QStringLiteral("/games/Mods/local.mod/icons/a b.png");
    // The time is stored in UTC but shown in local time. The expected text below is converted the
    // same way, so the test passes in whatever time zone it runs.
    mod.installedAt = QDateTime(QDate(2025, 3, 1), QTime(8, 15), QTimeZone::UTC);

    const QVariantMap item = buildWorkshopItem(QJsonObject(), &mod);
    QCOMPARE(item.keys(), kItemKeys);
    // These are the same 18 keys as in kItemKeys, so the loop below covers the whole item.
    const QVariantMap expected{
        {"id", 0},
        {"modId", "local.mod"},
        {"displayName", "Local local.mod"},
        {"author", "Local author"},
        {"summary", "Local description"},
        {"version", "0.3"},
        {"localVersion", "0.3"},
        {"thumbnail", QUrl::fromLocalFile(mod.iconPath).toString()},
        {"downloadCount", 0},
        {"rating", 0.0},
        {"updatedAt", ""},
        {"isFree", true},
        {"priceGold", "0"},
        {"installed", true},
        {"hasUpdate", false},
        {"localFolder", "/games/Mods/local.mod"},
        {"installedAt", mod.installedAt.toLocalTime().toString("yyyy-MM-dd HH:mm")},
        {"primaryText", "打开目录"},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(item.value(it.key()), it.value());
    // The literal text is a check independent of the QUrl call above. It also pins that the space
    // stays a space and is not written as %20.
    QCOMPARE(item.value("thumbnail").toString(), QStringLiteral("file:///games/Mods/local.mod/icons/a b.png"));
}

// An update exists when the catalogue version is newer, or when both sides have a package hash and
// the two differ. The button names the catalogue version if there is an update and otherwise
// offers to download again.
void tst_WorkshopItems::updateAndButton_data()
{
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<QString>("localVersion");
    QTest::addColumn<QString>("localHash");
    QTest::addColumn<bool>("hasUpdate");
    QTest::addColumn<QString>("primaryText");
    QTest::addColumn<QString>("version");

    QTest::newRow("newer catalogue version") << json(R"({"id":7,"version":"1.10"})") << "1.9" << "" << true
                                             << "更新到 v1.10" << "1.10";
    QTest::newRow("same version") << json(R"({"id":7,"version":"1.9"})") << "1.9" << "" << false << "重新下载"
                                  << "1.9";
    QTest::newRow("older catalogue version") << json(R"({"id":7,"version":"1.8"})") << "1.9" << "" << false
                                             << "重新下载" << "1.8";
    // Hashes are compared without regard to case, so "ABC" and "abc" are the same package.
    QTest::newRow("hashes differ in case only") << json(R"({"id":7,"version":"1.9","packageHash":"ABC"})") << "1.9"
                                                << "abc" << false << "重新下载" << "1.9";
    QTest::newRow("equal version, other hash") << json(R"({"id":7,"version":"1.9","packageHash":"def"})") << "1.9"
                                               << "abc" << true << "更新到 v1.9" << "1.9";
    // A different hash outranks the version order: 1.0 is offered although 1.9 is installed.
    QTest::newRow("older version, other hash") << json(R"({"id":7,"version":"1.0","packageHash":"def"})") << "1.9"
                                               << "abc" << true << "更新到 v1.0" << "1.0";
    // With one hash missing there is nothing to compare, so the versions decide, and 1.9 against
    // 1.9 is no update.
    QTest::newRow("no local hash") << json(R"({"id":7,"version":"1.9","packageHash":"def"})") << "1.9" << ""
                                   << false << "重新下载" << "1.9";
    QTest::newRow("catalogue without version uses the installed one")
        << json(R"({"id":7})") << "1.9" << "" << false << "重新下载" << "1.9";
    // An unknown installed version is not read as 0 here, which would make 2.0 an update.
    QTest::newRow("no installed version") << json(R"({"id":7,"version":"2.0"})") << "" << "" << false << "重新下载"
                                          << "2.0";
}

void tst_WorkshopItems::updateAndButton()
{
    QFETCH(QJsonObject, entry);
    QFETCH(QString, localVersion);
    QFETCH(QString, localHash);
    QFETCH(bool, hasUpdate);
    QFETCH(QString, primaryText);
    QFETCH(QString, version);

    const InstalledMod mod = installed(QStringLiteral("grid.pack"), 7, localVersion, localHash);
    const QVariantMap item = buildWorkshopItem(entry, &mod);
    QCOMPARE(item.value("hasUpdate").toBool(), hasUpdate);
    QCOMPARE(item.value("primaryText").toString(), primaryText);
    QCOMPARE(item.value("version").toString(), version);
    // The two versions stay apart in the item: localVersion is what is on disk, even when version
    // shows the catalogue's.
    QCOMPARE(item.value("localVersion").toString(), localVersion);
    QCOMPARE(item.value("installed").toBool(), true);
    QCOMPARE(item.value("localFolder").toString(), mod.localFolder);
}

void tst_WorkshopItems::listByFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("status");

    // Catalogue: A (matches installed "a" by id, with an update), B (not
    // installed), C (matches installed "c" by mod id), a non-object and an
    // empty object. Installed: "c", "a", and "local" unknown to the catalogue.
    QTest::newRow("all") << "all" << QStringList{"A", "B", "C"} << "共 3 项 · 已安装 2 个 · 1 个可更新";
    // The price filter drops nothing at this point, though none of the entries has a price. The
    // choice by price is made in the request to the platform.
    QTest::newRow("paid") << "paid" << QStringList{"A", "B", "C"} << "共 3 项 · 已安装 2 个 · 1 个可更新";
    // This filter walks the installed mods, so the order is theirs: C before A. Matched mods take
    // the catalogue's name. The installed count covers the listed items, hence 3 here and 2 above,
    // where "local" is not listed.
    QTest::newRow("installed") << "installed" << QStringList{"C", "A", "Local local"}
                               << "共 3 项 · 已安装 3 个 · 1 个可更新";
}

void tst_WorkshopItems::listByFilter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, names);
    QFETCH(QString, status);

    // The number 42 and the empty object must vanish without being counted, which keeps the total
    // at 3. Only A has an update: 2.0 against 1.0, while C has 1.0 on both sides.
    const QJsonArray catalog{json(R"({"id":1,"displayName":"A","version":"2.0"})"),
                             json(R"({"id":2,"displayName":"B"})"),
                             json(R"({"id":3,"modId":"C-MOD","displayName":"C","version":"1.0"})"),
                             QJsonValue(42),
                             QJsonObject()};
    // "c-mod" has no catalogue id, so it can find its entry "C-MOD" by the mod id alone.
    const QList<InstalledMod> mods{installed(QStringLiteral("c-mod"), 0, QStringLiteral("1.0")),
                                   installed(QStringLiteral("a"), 1, QStringLiteral("1.0")),
                                   installed(QStringLiteral("local"), 0, QStringLiteral("0.1"))};

    const WorkshopList list = buildWorkshopList(catalog, mods, filter);
    QCOMPARE(displayNames(list.items), names);
    QCOMPARE(list.statusText(), status);
    for (const QVariant &item : list.items)
        QCOMPARE(item.toMap().keys(), kItemKeys);
}

// The GUI-less main creates just a QCoreApplication, so this test needs no display. The moc file
// is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_WorkshopItems)
#include "tst_workshopitems.moc"
