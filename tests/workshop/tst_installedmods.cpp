// Reading the Mods folder back: which sub-folders count as installed mods,
// what each record holds (with the catalogue record's fallbacks), which icon a
// mod gets (never one outside its folder) and the order of the list.
#include "controller/installedmods.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Makes missing parent folders first and replaces earlier contents. False means the file could not
// be opened or not all bytes were accepted, so callers wrap it in QVERIFY.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Reduces the mods to the last part of their folder paths, in the order of the list, for
// comparison with plain names.
QStringList folderNames(const QList<InstalledMod> &mods)
{
    QStringList names;
    for (const InstalledMod &mod : mods)
        names.append(QFileInfo(mod.localFolder).fileName());
    return names;
}

// Fills only what the order tests use. An invalid time, passed as {}, stands for a mod without an
// install time.
InstalledMod named(const QString &name, const QDateTime &time)
{
    InstalledMod mod;
    mod.displayName = name;
    mod.installedAt = time;
    return mod;
}

} // namespace

// The tests share one temporary folder, and init() empties it for each of them. Those that scan
// first write a mod folder under Mods and then read it back with scanInstalledMods; the order test
// works in memory alone.
class tst_InstalledMods : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void absentFolderGivesNothing();
    void whichFoldersCount_data();
    void whichFoldersCount();
    void recordFields_data();
    void recordFields();
    void icon_data();
    void icon();
    void order_data();
    void order();

private:
    QString mods() const { return m_dir.filePath(QStringLiteral("Mods")); }
    QString mod(const QString &name) const { return mods() + QLatin1Char('/') + name; }

    QTemporaryDir m_dir;
};

// Qt Test calls this before each test function and also before each data row. Without it, the
// folder of one row would show up as a second mod in the next. It does not create Mods again;
// writing a file or folder below it does.
void tst_InstalledMods::init()
{
    QVERIFY(m_dir.isValid());
    QDir(mods()).removeRecursively();
    QDir(m_dir.filePath(QStringLiteral("outside"))).removeRecursively();
}

// init() has just removed Mods, so the first call meets a missing folder and the second an empty
// path. Both have to give an empty list.
void tst_InstalledMods::absentFolderGivesNothing()
{
    QVERIFY(scanInstalledMods(mods()).isEmpty());
    QVERIFY(scanInstalledMods(QString()).isEmpty());
}

void tst_InstalledMods::whichFoldersCount_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("manifest"); // "<none>": no manifest file
    QTest::addColumn<bool>("listed");

    const QByteArray good = R"({"modId":"m"})";
    QTest::newRow("good mod") << "good" << good << true;
    QTest::newRow("no manifest") << "bare" << QByteArray("<none>") << false;
    QTest::newRow("manifest not JSON") << "broken" << QByteArray("{\"modId\":") << false;
    // Valid JSON, but without a single key. A manifest that merely lacks modId is listed, as the
    // row "mod id from the folder" shows.
    QTest::newRow("manifest an empty object") << "empty" << QByteArray("{}") << false;
    QTest::newRow("manifest an array") << "array" << QByteArray("[1]") << false;
    QTest::newRow("staging folder, other case") << ".Install-0123" << good << false;
    QTest::newRow("backup folder") << ".backup-good-0123" << good << false;
    QTest::newRow("hidden folder") << ".hidden" << good << false;
}

void tst_InstalledMods::whichFoldersCount()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, manifest);
    QFETCH(bool, listed);

    QVERIFY(QDir().mkpath(mod(folder)));
    if (manifest != "<none>")
        QVERIFY(writeFile(mod(folder) + QStringLiteral("/mod.manifest.json"), manifest));
    // A stray file beside the folders is never a mod.
    QVERIFY(writeFile(mods() + QStringLiteral("/notes.json"), R"({"modId":"file"})"));

    // Compares the whole list, so the stray file would also be noticed if it were taken for a mod.
    QCOMPARE(folderNames(scanInstalledMods(mods())), listed ? QStringList{folder} : QStringList{});
}

// Each row checks one field, named in the column of that name, with the manifest, the record and
// the hash file that feed it.
void tst_InstalledMods::recordFields_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QByteArray>("record");      // ".launcher_catalog.json"; empty: none
    QTest::addColumn<QByteArray>("packageHash"); // ".package_hash"; empty: none
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    // The values are padded with spaces to test trimming. Its version 2.0 differs from the
    // record's 1.0, so the result shows which of the two was used.
    const QByteArray full = R"({"modId":" mod.a ","displayName":" Mod A ","author":" Ann ","description":" text ","version":" 2.0 "})";
    const QByteArray record = R"({"catalogId":12,"version":"1.0","packageHash":" abc ","installedAt":"2025-03-01T08:15:30.250Z"})";
    QTest::newRow("mod id trimmed") << full << QByteArray() << QByteArray() << "modId" << QVariant("mod.a");
    QTest::newRow("mod id from the folder") << QByteArray(R"({"version":"1"})") << QByteArray() << QByteArray()
                                            << "modId" << QVariant("folder-name");
    QTest::newRow("display name trimmed") << full << QByteArray() << QByteArray() << "displayName" << QVariant("Mod A");
    // Two spaces trim to nothing, and an empty name gets the default just as a missing one would.
    QTest::newRow("display name default") << QByteArray(R"({"modId":"m","displayName":"  "})") << QByteArray()
                                          << QByteArray() << "displayName" << QVariant("Mod 扩展包");
    QTest::newRow("author") << full << QByteArray() << QByteArray() << "author" << QVariant("Ann");
    QTest::newRow("description") << full << QByteArray() << QByteArray() << "description" << QVariant("text");
    QTest::newRow("manifest version wins") << full << record << QByteArray() << "version" << QVariant("2.0");
    QTest::newRow("version from the record") << QByteArray(R"({"modId":"m"})") << record << QByteArray() << "version"
                                             << QVariant("1.0");
    // Blanks and the line break are trimmed from the hash, while its capitals stay as they are.
    QTest::newRow("hash file wins") << full << record << QByteArray(" ABC123 \n") << "packageHash"
                                    << QVariant("ABC123");
    QTest::newRow("hash from the record") << full << record << QByteArray() << "packageHash" << QVariant("abc");
    QTest::newRow("catalogue id") << full << record << QByteArray() << "catalogId" << QVariant(12);
    // A catalogue id has to be a whole JSON number: 12.5 is not cut down to 12, and the text "12"
    // in the next row is not converted. Both give 0.
    QTest::newRow("fractional catalogue id") << full << QByteArray(R"({"catalogId":12.5})") << QByteArray()
                                             << "catalogId" << QVariant(0);
    QTest::newRow("catalogue id as text") << full << QByteArray(R"({"catalogId":"12"})") << QByteArray()
                                          << "catalogId" << QVariant(0);
    QTest::newRow("install time") << full << record << QByteArray() << "installedAt"
                                  << QVariant(QDateTime::fromString("2025-03-01T08:15:30.250Z", Qt::ISODateWithMs));
    // 16:15:30 at +08:00 is 08:15:30 in UTC, so the offset in the text has to be applied and not
    // dropped.
    QTest::newRow("install time with a zone")
        << full << QByteArray(R"({"installedAt":"2025-03-01T16:15:30+08:00"})") << QByteArray() << "installedAt"
        << QVariant(QDateTime::fromString("2025-03-01T08:15:30Z", Qt::ISODate));
    // An unreadable record costs only its own fields; the mod is still listed.
    QTest::newRow("broken record") << full << QByteArray("not json") << QByteArray() << "catalogId" << QVariant(0);
    QTest::newRow("no install time") << full << QByteArray() << QByteArray() << "installedAt" << QVariant(QDateTime());
}

void tst_InstalledMods::recordFields()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, packageHash);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    const QString folder = mod(QStringLiteral("folder-name"));
    QVERIFY(writeFile(folder + QStringLiteral("/mod.manifest.json"), manifest));
    // An empty column means that the file is not written at all, not that it exists without
    // contents.
    if (!record.isEmpty())
        QVERIFY(writeFile(folder + QStringLiteral("/.launcher_catalog.json"), record));
    if (!packageHash.isEmpty())
        QVERIFY(writeFile(folder + QStringLiteral("/.package_hash"), packageHash));

    const QList<InstalledMod> found = scanInstalledMods(mods());
    // Has to come before first(), which may not be called on an empty list.
    QCOMPARE(found.size(), 1);
    const InstalledMod &m = found.first();
    QCOMPARE(m.localFolder, folder);
    const QVariantMap fields{{"modId", m.modId},       {"displayName", m.displayName}, {"author", m.author},
                             {"description", m.description}, {"version", m.version},   {"packageHash", m.packageHash},
                             {"catalogId", m.catalogId}, {"installedAt", m.installedAt}};
    // Catches a misspelt field name in a row, for which value() would return an empty QVariant.
    QVERIFY(fields.contains(field));
    // Times are compared as moments in UTC, so the zone in which they are stored does not matter.
    if (field == QLatin1String("installedAt"))
        QCOMPARE(m.installedAt.toUTC(), expected.toDateTime().toUTC());
    else
        QCOMPARE(fields.value(field), expected);
}

// The rows follow the order of the search: the manifest's icon, then the devices' icons, then the
// pictures in the icons folder. A candidate that cannot be used passes the search on to the next.
void tst_InstalledMods::icon_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QStringList>("files"); // files made inside the mod folder
    QTest::addColumn<QString>("expected");  // relative to the mod folder; empty: none

    QTest::newRow("manifest icon") << QByteArray(R"({"modId":"m","icon":"art/logo.png"})")
                                   << QStringList{"art/logo.png", "icons/a.png"} << "art/logo.png";
    // icon() does create Mods/outside.png, so this path is turned down for leaving the mod folder
    // and not because the file is missing.
    QTest::newRow("manifest icon climbing out falls through to the icons folder")
        << QByteArray(R"({"modId":"m","icon":"../outside.png"})") << QStringList{"icons/b.png"} << "icons/b.png";
    // Writing art/x.txt makes art a real folder. A path that exists but is not a file does not
    // count as an icon.
    QTest::newRow("manifest icon naming a folder")
        << QByteArray(R"({"modId":"m","icon":"art"})") << QStringList{"art/x.txt", "icons/c.jpg"} << "icons/c.jpg";
    QTest::newRow("absolute icon elsewhere") << QByteArray(R"({"modId":"m","icon":"/etc/hostname"})")
                                             << QStringList{} << "";
    // The blank entry and the missing file are passed over, d/2.png exists and ends the search,
    // and d/3.png is not reached.
    QTest::newRow("first device icon that resolves")
        << QByteArray(R"({"modId":"m","devices":[{"icon":" "},{"icon":"missing.png"},{"icon":"d/2.png"},{"icon":"d/3.png"}]})")
        << QStringList{"d/2.png", "d/3.png"} << "d/2.png";
    // The named file exists, but devices is an object and not an array, so it is not looked into.
    QTest::newRow("devices not a list") << QByteArray(R"({"modId":"m","devices":{"icon":"d/2.png"}})")
                                        << QStringList{"d/2.png"} << "";
    // .JPEG in capitals is accepted as a picture, while a.txt is left out whatever its place in
    // the order.
    QTest::newRow("icons folder sorted ignoring case")
        << QByteArray(R"({"modId":"m"})") << QStringList{"icons/b.webp", "icons/A.JPEG", "icons/a.txt"}
        << "icons/A.JPEG";
    QTest::newRow("no pictures") << QByteArray(R"({"modId":"m"})") << QStringList{"icons/readme.txt"} << "";
}

void tst_InstalledMods::icon()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QStringList, files);
    QFETCH(QString, expected);

    const QString folder = mod(QStringLiteral("m"));
    QVERIFY(writeFile(folder + QStringLiteral("/mod.manifest.json"), manifest));
    for (const QString &file : files)
        QVERIFY(writeFile(folder + QLatin1Char('/') + file, "picture"));
    QVERIFY(writeFile(mods() + QStringLiteral("/outside.png"), "not this mod's"));

    const QList<InstalledMod> found = scanInstalledMods(mods());
    QCOMPARE(found.size(), 1);
    // The path found is absolute and starts with the mod's folder. An empty column expects an
    // empty path.
    QCOMPARE(found.first().iconPath, expected.isEmpty() ? QString() : folder + QLatin1Char('/') + expected);
}

void tst_InstalledMods::order_data()
{
    QTest::addColumn<QList<InstalledMod>>("mods");
    QTest::addColumn<QStringList>("expected");

    const QDateTime early = QDateTime::fromString("2025-01-01T00:00:00Z", Qt::ISODate);
    const QDateTime late = QDateTime::fromString("2025-06-01T00:00:00Z", Qt::ISODate);
    QTest::newRow("later install first") << QList<InstalledMod>{named("a", early), named("b", late)}
                                         << QStringList{"b", "a"};
    // By name a would come first; the missing install time outweighs that. The name decides only
    // between equal times or when both are missing.
    QTest::newRow("no install time last") << QList<InstalledMod>{named("a", {}), named("z", early)}
                                          << QStringList{"z", "a"};
    QTest::newRow("same time by name ignoring case")
        << QList<InstalledMod>{named("beta", late), named("Alpha", late), named("gamma", late)}
        << QStringList{"Alpha", "beta", "gamma"};
    QTest::newRow("no times by name") << QList<InstalledMod>{named("b", {}), named("A", {})} << QStringList{"A", "b"};
}

void tst_InstalledMods::order()
{
    // This local list hides the member function mods() for the rest of the test.
    QFETCH(QList<InstalledMod>, mods);
    QFETCH(QStringList, expected);
    // std::sort needs a strict order, so compareInstalledMods has to return false for two equal
    // mods. The rows start in a different order from the expected one, so a comparison that
    // changes nothing fails.
    std::sort(mods.begin(), mods.end(), compareInstalledMods);
    QStringList names;
    for (const InstalledMod &m : mods)
        names.append(m.displayName);
    QCOMPARE(names, expected);
}

QTEST_GUILESS_MAIN(tst_InstalledMods)
#include "tst_installedmods.moc"
