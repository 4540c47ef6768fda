// The template catalogue: the folder of six documents beside the program is
// accepted whole or not at all, and its categories come out in the order the
// creator sees them. Also the game's built-in list of official categories.

#include "templatefixtures.h"

#include "creator/creatorfiles.h"
#include "creator/devicetemplatecatalog.h"
#include "creator/officialdevicecatalog.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace TemplateFixtures;

namespace {

// One valid document per kind, named so that the sorted order is known.
QList<QPair<QString, QJsonObject>> sixTemplates()
{
    // The primary orders differ from the file order on purpose: by name the arrester comes first,
    // by order the breaker does with 20. Both transformers have 30, which makes a tie that the
    // sort has to settle.
    return {
        { "arrester.json", patched(minimalTemplate("arrester"), "category.primaryOrder", 50) },
        { "breaker.json", patched(minimalTemplate("circuit-breaker"), "category.primaryOrder", 20) },
        { "current.json", patched(minimalTemplate("current-transformer"), "category.primaryOrder", 30) },
        { "load.json", patched(loadBuildingTemplate(1), "category.primaryOrder", 65) },
        { "tower.json", patched(minimalTemplate("transmission-tower"), "category.primaryOrder", 90) },
        { "voltage.json", patched(minimalTemplate("voltage-transformer"), "category.primaryOrder", 30) },
    };
}

// QVERIFY leaves the function it stands in, so a failed write ends this helper and marks the test
// as failed, but the caller carries on. It also needs a function that returns void.
void writeAll(const QString &folder, const QList<QPair<QString, QJsonObject>> &documents)
{
    for (const auto &[name, document] : documents)
        QVERIFY(writeJson(QDir(folder).filePath(name), document));
}

// Replaces what the file held before, so a test can damage a valid template that writeAll put
// there. The file is closed when the function returns, so the bytes are on disk before the folder
// is scanned.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Picks one member out of a list of maps and keeps the order. A map without the member gives an
// empty string, so the result stays as long as the list and a gap shows up in the comparison.
QStringList field(const QVariantList &entries, const char *key)
{
    QStringList values;
    for (const QVariant &entry : entries)
        values.append(entry.toMap().value(QLatin1String(key)).toString());
    return values;
}

} // namespace

// The tests that scan a folder build it anew in a temporary directory, removed when the test
// function returns, so a file damaged for one row cannot reach the next. The remaining tests call
// the sorting and category functions directly.
class TestDeviceTemplateCatalog : public QObject
{
    Q_OBJECT

private slots:
    void loadsSixTemplatesIntoSortedEntries();
    void missingFolderIsReportedWithItsPath_data();
    void missingFolderIsReportedWithItsPath();
    void countsOnlyPlainJsonFiles_data();
    void countsOnlyPlainJsonFiles();
    void refusesTheFirstBadFile_data();
    void refusesTheFirstBadFile();
    void acceptsAFileOfExactlyTheLimit();
    void repeatedTemplateIdNamesTheLaterFile();
    void entriesSortByPrimaryThenCategoryOrder();
    void categoriesAreTheVariantsOrTheCategoryItself();
    void officialCatalogueHoldsFiftyFiveUniqueCategories();
    void officialCatalogueMatchesExactPairs_data();
    void officialCatalogueMatchesExactPairs();
};

void TestDeviceTemplateCatalog::loadsSixTemplatesIntoSortedEntries()
{
    QTemporaryDir dir;
    writeAll(dir.path(), sixTemplates());

    // The detour in the path shows that the catalogue reports its folder in cleaned form, which
    // the comparison with cleanPath below checks.
    const DeviceTemplateCatalog catalog = scanDeviceTemplates(dir.path() + QStringLiteral("/./"));
    QVERIFY2(catalog.ok, qPrintable(catalog.message));
    QVERIFY(catalog.errorCode.isEmpty());
    QCOMPARE(catalog.directory, QDir::cleanPath(dir.path()));
    QCOMPARE(catalog.templates.size(), 6);
    // The templates stay in the order of their file names; the sorting by category applies to the
    // entries alone.
    QCOMPARE(field(catalog.templates, "sourceFile"),
             QStringList({ "arrester.json", "breaker.json", "current.json", "load.json", "tower.json", "voltage.json" }));
    // Five load-building subclasses plus one entry per other kind; the two
    // transformer entries share primary order 30 and keep their scan order.
    QCOMPARE(catalog.entries.size(), 10);
    // By primary order this is 20, 30, 30, 50, then 65 for the five subclasses, and 90. The
    // current transformer comes before the voltage transformer because current.json is read before
    // voltage.json.
    QCOMPARE(field(catalog.entries, "templateId"),
             QStringList({ "circuit-breaker", "current-transformer", "voltage-transformer", "arrester", "load-building",
                           "load-building", "load-building", "load-building", "load-building", "transmission-tower" }));
    const QVariantMap first = catalog.entries.first().toMap();
    // The number of members is fixed, so adding one to the entries has to be matched here.
    QCOMPARE(first.size(), 11);
    QCOMPARE(first.value("label").toString(), QStringLiteral("主类 / 分类"));
    QCOMPARE(first.value("deviceKind").toString(), QStringLiteral("CircuitBreaker"));
    QCOMPARE(first.value("templateVersion").toInt(), 1);
    // The subclasses fill the indexes 4 to 8, so 6 is the third of them.
    const QVariantMap industrial = catalog.entries.at(6).toMap();
    QCOMPARE(industrial.value("categoryId").toString(), QStringLiteral("CityBuildingIndustrial"));
    QCOMPARE(industrial.value("role").toString(), QStringLiteral("resident"));
    // The label joins the primary name and the category name. For a subclass the second half is
    // the name of the subclass and not that of the document's category.
    QCOMPARE(industrial.value("label").toString(), QStringLiteral("主类 / CityBuildingIndustrial"));
}

void TestDeviceTemplateCatalog::missingFolderIsReportedWithItsPath_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("a file") << "file";
    QTest::newRow("a link to a good folder") << "link";
}

// The folder with valid templates exists in all three rows, but one row alone leads to it, through
// a link. That row shows that a link is refused even though its target would be accepted.
void TestDeviceTemplateCatalog::missingFolderIsReportedWithItsPath()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString good = dir.filePath("good");
    QVERIFY(QDir().mkpath(good));
    writeAll(good, sixTemplates());
    const QString folder = dir.filePath("templates");
    // For "missing" neither branch runs, so the path stays free.
    if (kind == "file")
        writeBytes(folder, "{}");
    else if (kind == "link")
        QVERIFY(QFile::link(good, folder));

    const DeviceTemplateCatalog catalog = scanDeviceTemplates(folder);
    QVERIFY(!catalog.ok);
    QCOMPARE(catalog.errorCode, QStringLiteral("creator_template_directory_missing"));
    // The path in the message has the separators of the platform, so the expected text must be
    // converted in the same way.
    QCOMPARE(catalog.message, QStringLiteral("Creator 设备模板目录不存在：%1").arg(QDir::toNativeSeparators(folder)));
    QVERIFY(catalog.entries.isEmpty());
    QVERIFY(catalog.templates.isEmpty());
}

// A name in the first column is created as an extra file. The words "link" and "remove" are
// instructions to the test instead and change the folder in other ways.
void TestDeviceTemplateCatalog::countsOnlyPlainJsonFiles_data()
{
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("ok");
    QTest::newRow("nothing else") << "" << true;
    QTest::newRow("a text file") << "notes.txt" << true;
    QTest::newRow("a hidden json file") << ".backup.json" << true;
    // The link has a name ending in .json and points to a valid template. If it were counted there
    // would be seven files and the scan would fail.
    QTest::newRow("a link to a json file") << "link" << true;
    QTest::newRow("a seventh json file") << "seventh.json" << false;
    // The suffix is compared without regard to case, so capitals do not hide a file from the
    // count.
    QTest::newRow("a seventh file in capitals") << "SEVENTH.JSON" << false;
    QTest::newRow("one file fewer") << "remove" << false;
}

void TestDeviceTemplateCatalog::countsOnlyPlainJsonFiles()
{
    QFETCH(QString, extra);
    QFETCH(bool, ok);
    QTemporaryDir dir;
    writeAll(dir.path(), sixTemplates());
    if (extra == "remove") {
        QVERIFY(QFile::remove(dir.filePath("tower.json")));
    } else if (extra == "link") {
        // The name of the link must end in .json; with another suffix the row would pass without
        // testing how links are treated.
        QVERIFY(QFile::link(dir.filePath("tower.json"), dir.filePath("tower-copy.json")));
    } else if (!extra.isEmpty()) {
        // Damaged content shows that a file that is not counted is not read.
        writeBytes(dir.filePath(extra), "not json");
    }

    const DeviceTemplateCatalog catalog = scanDeviceTemplates(dir.path());
    QCOMPARE(catalog.ok, ok);
    // Seven files and five give the same code and message. For the seventh file this also shows
    // the order of the checks: its content is not JSON, yet the count is what gets reported.
    if (!ok) {
        QCOMPARE(catalog.errorCode, QStringLiteral("creator_template_count_invalid"));
        QCOMPARE(catalog.message, QStringLiteral("Creator 设备模板目录必须完整包含当前开放的六类模板"));
    }
}

void TestDeviceTemplateCatalog::refusesTheFirstBadFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");

    // An empty file and one that is too large share a code, because both are turned down by size
    // before parsing.
    QTest::newRow("empty file") << "breaker.json" << QByteArray() << "creator_template_file_invalid"
                                << "Creator 设备模板文件不安全或超过 256 KiB：breaker.json";
    // 256 KiB is 262144 bytes, so this is the smallest size that is refused. Blanks alone are not
    // JSON either, but the size is checked first.
    QTest::newRow("one byte over 256 KiB") << "breaker.json" << QByteArray(262145, ' ') << "creator_template_file_invalid"
                                           << "Creator 设备模板文件不安全或超过 256 KiB：breaker.json";
    // The expected text stops at the opening bracket, since what follows is the parser's own
    // explanation.
    QTest::newRow("not json") << "load.json" << QByteArray("{\"schemaVersion\":") << "creator_template_json_invalid"
                              << "Creator 设备模板 JSON 无效：load.json（";
    // The text is correct JSON, but a template must have an object at its top, and an array falls
    // under the same code as a syntax error.
    QTest::newRow("an array parses but is refused") << "load.json" << QByteArray("[1, 2]") << "creator_template_json_invalid"
                                                    << "Creator 设备模板 JSON 无效：load.json（";
    // The document parses, so the refusal comes from the template check: a transmission tower has
    // no version 2. The reason given by that check is appended to the file name.
    QTest::newRow("schema broken") << "tower.json"
                                   << QJsonDocument(patched(minimalTemplate("transmission-tower"), "templateVersion", 2)).toJson()
                                   << "creator_template_schema_invalid"
                                   << "Creator 设备模板 tower.json 无效：模板不属于当前六类官方设备白名单或组件标识不匹配";
}

void TestDeviceTemplateCatalog::refusesTheFirstBadFile()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QTemporaryDir dir;
    writeAll(dir.path(), sixTemplates());
    // Overwrites one of the six files, so the number of files stays right and the scan gets as far
    // as the contents.
    writeBytes(dir.filePath(file), content);
    // A later file that is broken too is never the one reported.
    writeBytes(dir.filePath("voltage.json"), QByteArray());

    const DeviceTemplateCatalog catalog = scanDeviceTemplates(dir.path());
    QVERIFY(!catalog.ok);
    QCOMPARE(catalog.errorCode, code);
    // Compares the beginning alone, because the JSON rows leave out the parser's text at the end.
    QVERIFY2(catalog.message.startsWith(message), qPrintable(catalog.message));
    // Files before the bad one were valid, but their entries must not be handed out: the result is
    // the whole catalogue or nothing.
    QVERIFY(catalog.entries.isEmpty());
}

void TestDeviceTemplateCatalog::acceptsAFileOfExactlyTheLimit()
{
    QTemporaryDir dir;
    writeAll(dir.path(), sixTemplates());
    QByteArray padded = QJsonDocument(minimalTemplate("arrester")).toJson();
    // Fills the file up to exactly 262144 bytes. JSON allows blanks after the value, so the
    // content stays valid and the size is the one thing being tested.
    padded.append(QByteArray(262144 - padded.size(), ' '));
    writeBytes(dir.filePath("arrester.json"), padded);
    const DeviceTemplateCatalog catalog = scanDeviceTemplates(dir.path());
    QVERIFY2(catalog.ok, qPrintable(catalog.message));
}

void TestDeviceTemplateCatalog::repeatedTemplateIdNamesTheLaterFile()
{
    QTemporaryDir dir;
    writeAll(dir.path(), sixTemplates());
    // One file has to go, as the copy would otherwise make seven and the count would be reported
    // before the repeated ID.
    QVERIFY(QFile::remove(dir.filePath("voltage.json")));
    // "Another.json" sorts before "tower.json" with or without regard to case, so tower.json is
    // the second to bring the ID and the one named. The two documents ask for different versions,
    // which does not make the ID distinct.
    QVERIFY(writeJson(dir.filePath("Another.json"), minimalTemplate("transmission-tower", 3)));
    const DeviceTemplateCatalog catalog = scanDeviceTemplates(dir.path());
    QVERIFY(!catalog.ok);
    QCOMPARE(catalog.errorCode, QStringLiteral("creator_template_duplicate"));
    QCOMPARE(catalog.message, QStringLiteral("Creator 设备模板 ID 重复：tower.json"));
}

void TestDeviceTemplateCatalog::entriesSortByPrimaryThenCategoryOrder()
{
    auto entry = [](const QVariant &primary, const QVariant &category) {
        return QVariantMap{ { "primaryOrder", primary }, { "categoryOrder", category } };
    };
    QList<QVariantMap> entries{ entry(20, 1), entry(10, 5), entry(10, 2) };
    // A stable sort is what keeps entries with equal orders in the order of the scan; the
    // comparison itself says nothing about them.
    std::stable_sort(entries.begin(), entries.end(), catalogEntryLessThan);
    QCOMPARE(entries.at(0), entry(10, 2));
    QCOMPARE(entries.at(1), entry(10, 5));
    QCOMPARE(entries.at(2), entry(20, 1));
    // Missing or non-numeric orders read as 0.
    QVERIFY(catalogEntryLessThan(entry(QVariant(), 9), entry(1, 0)));
    // Read as a number, "50" would be larger than 1 and the comparison would be false. It holds
    // because text counts as 0.
    QVERIFY(catalogEntryLessThan(entry(QStringLiteral("50"), 0), entry(1, 0)));
    // Equal entries must compare as false in both directions, or the sort would have no valid
    // ordering to work with.
    QVERIFY(!catalogEntryLessThan(entry(10, 2), entry(10, 2)));
}

void TestDeviceTemplateCatalog::categoriesAreTheVariantsOrTheCategoryItself()
{
    // Without variants the document's own category is returned as a single entry, so callers can
    // treat both sorts of document alike.
    const QJsonArray own = listTemplateCategories(minimalTemplate("arrester"));
    QCOMPARE(own.size(), 1);
    QCOMPARE(own.at(0).toObject(), (QJsonObject{ { "categoryId", "Arrester" }, { "categoryName", "分类" },
                                                 { "categoryOrder", 10 }, { "role", "gameplay" } }));
    const QJsonArray variants = listTemplateCategories(loadBuildingTemplate());
    QCOMPARE(variants.size(), 5);
    QCOMPARE(variants.at(3).toObject().value("categoryId").toString(), QStringLiteral("CityBuildingAgricultural"));
}

void TestDeviceTemplateCatalog::officialCatalogueHoldsFiftyFiveUniqueCategories()
{
    const QVariantList list = officialDeviceCatalog();
    QCOMPARE(list.size(), 55);
    // The set drops repeated IDs, so a size of 55 after the loop proves that the 55 entries have
    // different ones.
    QSet<QString> ids;
    for (const QVariant &entry : list) {
        const QVariantMap map = entry.toMap();
        QCOMPARE(map.size(), 9);
        ids.insert(map.value("categoryId").toString());
    }
    QCOMPARE(ids.size(), 55);
    QCOMPARE(list.at(1).toMap().value("label").toString(), QStringLiteral("变压器类 / 站用变"));
    // A fresh copy every call: changes by one caller stay with it.
    QVariantList changed = officialDeviceCatalog();
    changed.clear();
    QCOMPARE(officialDeviceCatalog().size(), 55);
}

// A category ID and a device kind have to match together, letter for letter.
void TestDeviceTemplateCatalog::officialCatalogueMatchesExactPairs_data()
{
    QTest::addColumn<QString>("categoryId");
    QTest::addColumn<QString>("deviceKind");
    QTest::addColumn<bool>("found");
    QTest::newRow("transformer") << "Transformer" << "Transformer" << true;
    QTest::newRow("kind in other case") << "Transformer" << "transformer" << false;
    QTest::newRow("city subclass") << "CityBuildingCommercial" << "CityBuilding" << true;
    // CityBuilding is a kind shared by subclasses and not a category of its own, so it cannot be
    // used as an ID.
    QTest::newRow("city kind as category") << "CityBuilding" << "CityBuilding" << false;
    // Two categories have the kind DistributionPole, so the kind alone would not tell which one is
    // meant.
    QTest::newRow("resident distribution pole") << "resident_distribution.DistributionPole" << "DistributionPole" << true;
    QTest::newRow("distribution pole") << "DistributionPole" << "DistributionPole" << true;
    QTest::newRow("generic") << "misc.generic" << "Generic" << true;
    QTest::newRow("substation building") << "SubstationBuilding_Fire" << "SubstationBuilding" << true;
}

void TestDeviceTemplateCatalog::officialCatalogueMatchesExactPairs()
{
    QFETCH(QString, categoryId);
    QFETCH(QString, deviceKind);
    QFETCH(bool, found);
    QVariantMap entry;
    QCOMPARE(findCreatorCategory(officialDeviceCatalog(), categoryId, deviceKind, &entry), found);
    if (found)
        QCOMPARE(entry.value("categoryId").toString(), categoryId);
    else
        QVERIFY(entry.isEmpty());
}

// The slots are found through the meta-object code in the .moc file, which has to be included
// after the class because the class is declared in this .cpp.
QTEST_APPLESS_MAIN(TestDeviceTemplateCatalog)
#include "tst_devicetemplatecatalog.moc"
