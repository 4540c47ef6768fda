// Reading a creator workspace back: the capped JSON reader, bounded numbers,
// the path tests, the device profile as editor configuration, the workspace
// load with its refusals, and the suggestion of a free Mod ID.
#include "controller/creatorworkspacefiles.h"
#include "creator/creatorfiles.h"
#include "creator/creatorprojectcreation.h"
#include "creator/devicetemplatecatalog.h"
#include "creator/modcreatorservice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Owner of the projects that createProject() makes. One row of loadRefusals_data() uses the same
// ID with another last digit to stand for a different creator.
const QString kCreatorId = QStringLiteral("3f2c1b7a-9d4e-4c1b-8a2f-0123456789ab");

// A failed check in here marks the test as failed but returns from this helper only; the calling
// test runs on. The file is closed on return, so the caller can read the bytes at once.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened, broken JSON and a document that is not an object all give an empty
// object. patchFile() would then write a file holding nothing but the patched member.
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Sets a member given as "a.b.0.c" in a JSON object; an undefined value removes it.
QJsonValue patchedValue(const QJsonValue &value, const QStringList &path, const QJsonValue &replacement)
{
    // The path is used up, so the replacement takes the place of the value. For "ports.0.portKey"
    // the calls go through the object, the array and the port object, and each level then returns
    // a changed copy for its parent to store.
    if (path.isEmpty())
        return replacement;
    bool isIndex = false;
    const int index = path.first().toInt(&isIndex);
    // A number is an index only while the current value is an array; in an object "0" would be an
    // ordinary member name. The element has to exist already, since nothing is appended here.
    if (isIndex && value.isArray()) {
        QJsonArray array = value.toArray();
        array[index] = patchedValue(array.at(index), path.mid(1), replacement);
        return array;
    }
    // Anything that is not an object becomes an empty one here, so missing parents are created on
    // the way: "a.b" applied to {} gives {"a":{"b":value}}.
    QJsonObject object = value.toObject();
    // Removal happens at the last part of the path, so the objects above it stay even if they end
    // up empty.
    if (path.size() == 1 && replacement.isUndefined())
        object.remove(path.first());
    else
        object.insert(path.first(), patchedValue(object.value(path.first()), path.mid(1), replacement));
    return object;
}

// Rewrites the whole file, so spacing may change along with the member. A digest meant to prove
// that a load changes nothing has to be taken after this call.
void patchFile(const QString &path, const QString &member, const QJsonValue &value)
{
    const QJsonObject patched = patchedValue(readObject(path), member.split('.'), value).toObject();
    writeBytes(path, QJsonDocument(patched).toJson());
}

// Runs the real creation service, so the loader is tested against what it actually writes. On
// failure it prints the reason and still returns the result's path.
QString createProject(const QString &root, const QString &modId = QStringLiteral("com.abcd.lamp"))
{
    CreatorProjectRequest request;
    request.projectsRoot = root;
    request.creatorId = kCreatorId;
    request.creatorNamespace = "abcd";
    request.policyVersion = "mod-policy-2";
    request.minimumGameVersion = CreatorMinimumGameVersion;
    request.modId = modId;
    request.displayName = "路灯断路器";
    request.version = "1.0.0";
    request.deviceKind = "CircuitBreaker";
    request.categoryId = "CircuitBreaker";
    // The whole catalogue is passed in, which is why initTestCase() first makes sure that it
    // loads.
    request.categoryCatalog = loadDeviceTemplateCatalog().entries;
    const CreatorProjectResult created = ModCreatorService::createProject(request);
    if (!created.created)
        qWarning("project not created: %s", qPrintable(created.message));
    return created.projectPath;
}

// Compares a folder before and after a refused load. QDir::System adds what plain file and folder
// filters leave out on Unix, such as dangling links.
QMap<QString, QByteArray> treeDigest(const QString &folder)
{
    QMap<QString, QByteArray> digests;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        digests.insert(path, file.open(QIODevice::ReadOnly)
                                 ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                 : QByteArray("dir"));
    }
    return digests;
}

// A profile the reader accepts, which profileReader() then changes in one member per row. The
// blanks around "Breaker" are there to be trimmed. The port has no "enabled" and there are no
// "sceneNodeOverrides", so profileReaderMap() can check what the reader puts in for them.
QJsonObject validProfile()
{
    return QJsonObject{
        {"schemaVersion", 2},
        {"backpack", QJsonObject{{"categoryId", " Breaker "}, {"footprint", QJsonObject{{"width", 2}, {"depth", 1}}}}},
        {"model", QJsonObject{{"file", "models/device.glb"}, {"scale", 1.5}}},
        {"deviceKind", "CircuitBreaker"},
        {"templateId", "circuit-breaker"},
        {"templateVersion", 3},
        {"simulationComponentId", "calder.builtin.circuit-breaker"},
        {"collision", QJsonObject{{"shape", "box"}, {"center", QJsonArray{0, 0.5, 0}}, {"size", QJsonArray{1, 2, 1}}}},
        {"ports", QJsonArray{QJsonObject{{"portKey", "Bus1"}, {"anchorPath", "Root/In"}, {"voltageKv", 110}, {"portKind", 1}}}},
    };
}

// A complete entry apart from its rotation, so a refusal can be traced to the four numbers passed
// in or to a key added afterwards.
QJsonObject overrideEntry(const QJsonArray &rotation)
{
    return QJsonObject{{"anchorPath", "Root/Body"}, {"displayName", "本体"}, {"translation", QJsonArray{0, 1, 0}},
                       {"rotation", rotation}, {"scale", QJsonArray{1, 1, 1}}};
}

} // namespace

// Tests that write to disk make their own temporary folder, so they share no files and do not
// depend on the order in which they run.
class tst_CreatorWorkspaceFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void jsonReader_data();
    void jsonReader();
    void boundedNumbers();
    void pathInsideFolder_data();
    void pathInsideFolder();
    void pathInsideFolderRefusesLinks();
    void safeNodePath_data();
    void safeNodePath();

    void profileReader_data();
    void profileReader();
    void profileReaderMap();

    void loadsACreatedProject();
    void loadRefusals_data();
    void loadRefusals();
    void loadRefusesFoldersOutsideTheRoot();

    void suggestion();
};

// Creating a project needs the template catalogue. If this check fails, Qt Test skips the test
// functions, which leaves one clear message instead of a failure in each.
void tst_CreatorWorkspaceFiles::initTestCase()
{
    QVERIFY2(loadDeviceTemplateCatalog().ok, qPrintable(loadDeviceTemplateCatalog().message));
}

void tst_CreatorWorkspaceFiles::jsonReader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    // The opening is 6 bytes and the closing quote and brace are 2. The first row thus pads with
    // 524280 characters to reach exactly 524288 bytes, the largest size accepted, and the second
    // has one more.
    const QByteArray head = "{\"a\":\"";
    QTest::newRow("object of 512 KiB") << head + QByteArray(524288 - head.size() - 2, 'x') + "\"}" << true;
    QTest::newRow("object one byte over") << head + QByteArray(524289 - head.size() - 2, 'x') + "\"}" << false;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("array document") << QByteArray("[1,2]") << false;
    QTest::newRow("broken JSON") << QByteArray("{\"a\":") << false;
}

void tst_CreatorWorkspaceFiles::jsonReader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    const QString path = dir.filePath("file.json");
    writeBytes(path, bytes);
    // The marker shows what happens to the output: a successful read replaces the whole object and
    // "kept" disappears, while a refused one leaves it as it was.
    QJsonObject out{{"kept", true}};
    QCOMPARE(readWorkspaceJsonObject(path, out), accepted);
    QCOMPARE(out.contains("kept"), !accepted);

    // A link to a good file and a folder are refused too.
    writeBytes(dir.filePath("good.json"), "{\"a\":1}");
    // The link points to a file that is accepted under its own name in the last check, so being a
    // link is the reason for the refusal.
    QVERIFY(QFile::link(dir.filePath("good.json"), dir.filePath("link.json")));
    QVERIFY(!readWorkspaceJsonObject(dir.filePath("link.json"), out));
    QVERIFY(!readWorkspaceJsonObject(dir.path(), out));
    QVERIFY(readWorkspaceJsonObject(dir.filePath("good.json"), out));
}

void tst_CreatorWorkspaceFiles::boundedNumbers()
{
    int integer = -7;
    // Both bounds are inclusive: with 2 as minimum and maximum, 2 itself passes.
    QVERIFY(readBoundedJsonInteger(2, 2, 2, integer) && integer == 2);
    // A number written as 2.0 counts as the integer 2, since its value is whole.
    QVERIFY(readBoundedJsonInteger(2.0, 2, 2, integer));
    integer = -7;
    // A fraction, a text, a boolean, a value above the maximum and NaN. None is rounded, converted
    // or clamped, and the check after the loop shows that the output still holds its -7.
    for (const QJsonValue &refused : {QJsonValue(2.5), QJsonValue("2"), QJsonValue(true), QJsonValue(3),
                                      QJsonValue(std::numeric_limits<double>::quiet_NaN())})
        QVERIFY(!readBoundedJsonInteger(refused, 2, 2, integer));
    QCOMPARE(integer, -7);

    double number = 0;
    // The limits 0.01 and 100 are themselves allowed, and 100.001 is already too large. As with
    // integers, a number given as text is not converted.
    QVERIFY(readBoundedJsonNumber(0.01, 0.01, 100, number) && number == 0.01);
    QVERIFY(readBoundedJsonNumber(100, 0.01, 100, number) && number == 100);
    QVERIFY(!readBoundedJsonNumber(100.001, 0.01, 100, number));
    QVERIFY(!readBoundedJsonNumber(QJsonValue("5"), 0.01, 100, number));
}

// These paths need not exist, so the rows test the comparison of the names. The path has to lie
// strictly below the folder.
void tst_CreatorWorkspaceFiles::pathInsideFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("inside");
    // Letter case counts, as it does for file names here.
    QTest::newRow("other case") << "/data/Projects" << "/data/projects/a" << false;
    QTest::newRow("same case") << "/data/Projects" << "/data/Projects/a" << true;
    QTest::newRow("itself") << "/data/Projects" << "/data/Projects" << false;
    // "/data/ProjectsX/a" begins with the characters of "/data/Projects", so a bare prefix test
    // would accept it. The match has to end at a separator.
    QTest::newRow("sibling with the same start") << "/data/Projects" << "/data/ProjectsX/a" << false;
    QTest::newRow("trailing separator") << "/data/Projects/" << "/data/Projects/a/b" << true;
    // Starts with the folder's name but resolves to /data/other, so the dots have to be worked out
    // before comparing.
    QTest::newRow("climbing out") << "/data/Projects" << "/data/Projects/../other" << false;
    // An empty folder contains nothing. Adding a separator to it would give "/", which is the
    // start of every absolute path.
    QTest::newRow("empty folder") << "" << "/a" << false;
}

void tst_CreatorWorkspaceFiles::pathInsideFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, path);
    QFETCH(bool, inside);
    QCOMPARE(isPathInsideFolder(folder, path), inside);
}

void tst_CreatorWorkspaceFiles::pathInsideFolderRefusesLinks()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("projects/lamp")));
    QVERIFY(QDir().mkpath(dir.filePath("elsewhere/x")));
    // The link sits in "projects" while its target is a sibling of that folder. Going by its text,
    // "projects/link/x" would be inside; on disk it is "elsewhere/x". The link itself is refused
    // as well, and the real folder "lamp" is there to show the accepted case.
    QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("projects/link")));
    QVERIFY(isPathInsideFolder(dir.filePath("projects"), dir.filePath("projects/lamp")));
    QVERIFY(!isPathInsideFolder(dir.filePath("projects"), dir.filePath("projects/link/x")));
    QVERIFY(!isPathInsideFolder(dir.filePath("projects"), dir.filePath("projects/link")));
}

// The paths name nodes in a model, with "/" between the parts. The rules resemble those for file
// paths but are looser about the characters inside a name.
void tst_CreatorWorkspaceFiles::safeNodePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "Root/Body" << true;
    QTest::newRow("empty part") << "Root//Body" << false;
    QTest::newRow("trailing dot") << "Root/Body." << false;
    QTest::newRow("trailing blank") << "Root/Body " << false;
    QTest::newRow("leading blank") << " Root/Body" << false;
    QTest::newRow("backslash") << "Root\\Body" << false;
    QTest::newRow("absolute") << "/Root" << false;
    // Refused because the colon is the second character of the whole path, the form of a drive
    // letter. The same "a:b" is accepted further down when it follows "Root/".
    QTest::newRow("colon") << "a:b" << false;
    QTest::newRow("parent") << "Root/../Body" << false;
    QTest::newRow("240 characters") << QString(240, 'a') << true;
    QTest::newRow("241 characters") << QString(241, 'a') << false;
    // U+8282 takes three bytes in UTF-8, so 100 characters make 300 bytes. The row is far below
    // 240 characters and is still refused, which shows that the length is counted in bytes.
    QTest::newRow("300 UTF-8 bytes") << QString(100, QChar(0x8282)) << false;
    // The escape ends at "o", which is not a hexadecimal digit, so the text holds character 1
    // followed by "ody".
    QTest::newRow("control character") << QStringLiteral("Root/B\x01ody") << false;
    // Put together from pieces so that the NUL stays in the middle of the string; a plain C string
    // would end there.
    QTest::newRow("NUL") << QStringLiteral("Root/B") + QChar(0) + QStringLiteral("ody") << false;
    // Characters that node names may hold though file names may not.
    QTest::newRow("colon inside") << "Root/Arm:L" << true;
    QTest::newRow("file-name characters") << "Root/a*b?c\"d<e>f|g" << true;
    QTest::newRow("colon second, deeper") << "Root/a:b" << true;
}

void tst_CreatorWorkspaceFiles::safeNodePath()
{
    QFETCH(QString, path);
    QFETCH(bool, safe);
    QCOMPARE(isSafeNodePath(path), safe);
}

// Each row replaces one member of validProfile(), named by its path, and says whether the reader
// still accepts the profile. An undefined value takes the member out.
void tst_CreatorWorkspaceFiles::profileReader_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("as made") << "schemaVersion" << QJsonValue(2) << true;
    QTest::newRow("schema 1") << "schemaVersion" << QJsonValue(1) << false;
    QTest::newRow("width 2.0") << "backpack.footprint.width" << QJsonValue(2.0) << true;
    QTest::newRow("width 2.5") << "backpack.footprint.width" << QJsonValue(2.5) << false;
    QTest::newRow("width as text") << "backpack.footprint.width" << QJsonValue("2") << false;
    QTest::newRow("width 65") << "backpack.footprint.width" << QJsonValue(65) << false;
    QTest::newRow("scale 0.001") << "model.scale" << QJsonValue(0.001) << false;
    QTest::newRow("box size 0") << "collision.size" << QJsonValue(QJsonArray{1, 0, 1}) << false;
    QTest::newRow("box centre of two") << "collision.center" << QJsonValue(QJsonArray{0, 1}) << false;
    // A missing list is refused, while the empty list in the next row is fine. A device may have
    // no ports, but the profile has to say so.
    QTest::newRow("no ports") << "ports" << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("empty ports") << "ports" << QJsonValue(QJsonArray()) << true;
    // The anchors differ, so the clash is between "Bus1" and "bus1": port keys have to be unique
    // without regard to letter case.
    QTest::newRow("keys differing in case")
        << "ports"
        << QJsonValue(QJsonArray{QJsonObject{{"portKey", "Bus1"}, {"anchorPath", "A"}, {"voltageKv", 1}, {"portKind", 0}},
                                 QJsonObject{{"portKey", "bus1"}, {"anchorPath", "B"}, {"voltageKv", 1}, {"portKind", 0}}})
        << false;
    // The reverse case, with different keys on one anchor. An anchor can carry a single port.
    QTest::newRow("same anchor twice")
        << "ports"
        << QJsonValue(QJsonArray{QJsonObject{{"portKey", "a"}, {"anchorPath", "A"}, {"voltageKv", 1}, {"portKind", 0}},
                                 QJsonObject{{"portKey", "b"}, {"anchorPath", "A"}, {"voltageKv", 1}, {"portKind", 0}}})
        << false;
    QTest::newRow("key starting with a digit") << "ports.0.portKey" << QJsonValue("1bus") << false;
    // One letter and 80 more characters. It starts correctly, so its length of 81 is what gets it
    // refused.
    QTest::newRow("key of 81") << "ports.0.portKey" << QJsonValue("b" + QString(80, 'x')) << false;
    QTest::newRow("voltage 1000") << "ports.0.voltageKv" << QJsonValue(1000) << true;
    QTest::newRow("voltage 1000.5") << "ports.0.voltageKv" << QJsonValue(1000.5) << false;
    QTest::newRow("kind 5") << "ports.0.portKind" << QJsonValue(5) << true;
    QTest::newRow("kind 6") << "ports.0.portKind" << QJsonValue(6) << false;
    // "enabled" may be left out, but when present it has to be a real boolean; 1 is not taken as
    // true.
    QTest::newRow("enabled as 1") << "ports.0.enabled" << QJsonValue(1) << false;
    // Null is not the same as absent: without the member the reader returns an empty list, with
    // null it refuses the profile.
    QTest::newRow("overrides null") << "sceneNodeOverrides" << QJsonValue(QJsonValue::Null) << false;
    // 0.7071 squared and doubled is 0.99998, so the length is just under 1. The reader has to
    // allow for such rounding, and still refuses the length of 2 in the next row.
    QTest::newRow("override rotation of length 1")
        << "sceneNodeOverrides" << QJsonValue(QJsonArray{overrideEntry({0, 0, 0.7071, 0.7071})}) << true;
    QTest::newRow("override rotation of length 2")
        << "sceneNodeOverrides" << QJsonValue(QJsonArray{overrideEntry({0, 0, 0, 2})}) << false;
    // The rotation is valid, so the added "x" is the only fault. Unknown keys are refused, not
    // ignored.
    QJsonObject extraKey = overrideEntry({0, 0, 0, 1});
    extraKey.insert("x", 1);
    QTest::newRow("override with an unknown key") << "sceneNodeOverrides" << QJsonValue(QJsonArray{extraKey}) << false;
}

void tst_CreatorWorkspaceFiles::profileReader()
{
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    QFETCH(bool, accepted);

    const QJsonObject profile = patchedValue(validProfile(), member.split('.'), value).toObject();
    // Filled beforehand to show that a refusal leaves the caller's map alone and that success
    // replaces it instead of merging into it.
    QVariantMap out{{"kept", true}};
    QCOMPARE(deviceConfigurationFromProfile(profile, QJsonArray(), &out), accepted);
    QCOMPARE(out.contains("kept"), !accepted);
    // Holds for each accepted row, whatever optional members the profile has. Adding an entry to
    // the configuration or dropping one means changing this number.
    if (accepted)
        QCOMPARE(out.size(), 18);
}

void tst_CreatorWorkspaceFiles::profileReaderMap()
{
    QJsonObject profile = validProfile();
    QVariantMap out;
    // The value is text although the type says "number". It has to come through as the text "630".
    const QJsonArray simulation{QJsonObject{{"key", "ratedCurrent"}, {"type", "number"}, {"value", "630"}}};
    QVERIFY(deviceConfigurationFromProfile(profile, simulation, &out));
    QCOMPARE(out.value("categoryId").toString(), QStringLiteral("Breaker"));
    QCOMPARE(out.value("footprintWidth").toInt(), 2);
    QCOMPARE(out.value("modelScale").toDouble(), 1.5);
    // The reader spreads arrays over separate entries: the size [1, 2, 1] gives 2 for Y.
    QCOMPARE(out.value("collisionSizeY").toDouble(), 2.0);
    QCOMPARE(out.value("templateVersion").toInt(), 3);
    QVERIFY(out.value("sceneNodeOverrides").toList().isEmpty());
    const QVariantMap port = out.value("ports").toList().first().toMap();
    // The port in validProfile() has no "enabled", so this is the default.
    QVERIFY(port.value("enabled").toBool());
    QCOMPARE(port.value("portKind").toInt(), 1);
    QCOMPARE(out.value("simulation").toList().first().toMap().value("value").toString(), QStringLiteral("630"));

    // A selective collision shows the default box and keeps its own object.
    profile.insert("collision", QJsonObject{{"shape", "selective"}, {"version", 1}, {"meshNodes", QJsonArray()},
                                            {"portBoxes", QJsonArray()}});
    QVERIFY(deviceConfigurationFromProfile(profile, simulation, &out));
    // The same numbers as in validProfile(), but this collision has neither centre nor size, so
    // they come from the reader's default box.
    QCOMPARE(out.value("collisionCenterY").toDouble(), 0.5);
    QCOMPARE(out.value("collisionSizeX").toDouble(), 1.0);
    QCOMPARE(out.value("collisionConfiguration").toMap().value("shape").toString(), QStringLiteral("selective"));
}

void tst_CreatorWorkspaceFiles::loadsACreatedProject()
{
    QTemporaryDir dir;
    const QString root = dir.filePath("root");
    const QString workspace = createProject(root);
    QVERIFY(!workspace.isEmpty());

    // Identity in other letter case and with blanks, and a path written unclean.
    const CreatorWorkspaceLoadResult loaded =
        loadCreatorWorkspace(workspace + "/./", kCreatorId.toUpper(), " ABCD ", "COM.abcd.lamp ", root);
    QVERIFY2(loaded.ok, qPrintable(loaded.errorMessage));
    // The result holds the canonical path, so the added "/./" is gone. The upper-case creator ID
    // and the blanks around namespace and Mod ID did not prevent the match.
    QCOMPARE(loaded.workspacePath, QFileInfo(workspace).canonicalFilePath());
    // A project without a model file is complete enough to load; the path is simply empty until
    // models/device.glb exists.
    QVERIFY(loaded.modelPath.isEmpty());
    QCOMPARE(loaded.deviceConfiguration.value("deviceKind").toString(), QStringLiteral("CircuitBreaker"));
    QCOMPARE(loaded.deviceConfiguration.value("categoryId").toString(), QStringLiteral("CircuitBreaker"));
    QVERIFY(!loaded.deviceTemplate.value("category").toMap().value("primaryName").toString().isEmpty());

    // Three bytes of text are no real model. The load reports where the file is and does not look
    // into it.
    writeBytes(workspace + "/models/device.glb", "glb");
    QCOMPARE(loadCreatorWorkspace(workspace, kCreatorId, "abcd", "com.abcd.lamp", root).modelPath,
             QFileInfo(workspace + "/models/device.glb").canonicalFilePath());
}

// Each row damages one member of one file in a newly created project and gives the code expected
// from the load. An empty member name means that the whole file is replaced.
void tst_CreatorWorkspaceFiles::loadRefusals_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("code");

    const QJsonValue removed(QJsonValue::Undefined);
    // Still a well-formed ID, different in its last digit, so the answer is an ownership mismatch
    // and not invalid metadata.
    QTest::newRow("project of another creator") << "creator.project.json" << "creatorId"
                                                << QJsonValue("3f2c1b7a-9d4e-4c1b-8a2f-0123456789ac")
                                                << "creator_workspace_ownership_mismatch";
    // Only the boolean true is accepted; false and the text "true" in the next row end with the
    // same code.
    QTest::newRow("export not available") << "creator.project.json" << "productionExportAvailable" << QJsonValue(false)
                                          << "creator_workspace_metadata_invalid";
    QTest::newRow("export as text") << "creator.project.json" << "productionExportAvailable" << QJsonValue("true")
                                    << "creator_workspace_metadata_invalid";
    QTest::newRow("display name of 81") << "creator.project.json" << "displayName" << QJsonValue(QString(81, 'n'))
                                        << "creator_workspace_metadata_invalid";
    // The middle part has a leading zero, which the three-part version does not allow.
    QTest::newRow("version 1.02.3") << "creator.project.json" << "version" << QJsonValue("1.02.3")
                                    << "creator_workspace_metadata_invalid";
    QTest::newRow("manifest of another Mod ID") << "mod.manifest.json" << "modId" << QJsonValue("com.abcd.other")
                                                << "creator_workspace_ownership_mismatch";
    // Stored values have to match exactly. The trimming that the load applies to the caller's
    // namespace and Mod ID is not applied here.
    QTest::newRow("content type with a blank") << "mod.manifest.json" << "contentType" << QJsonValue(" device-model")
                                               << "creator_workspace_metadata_invalid";
    QTest::newRow("model named with a capital") << "mod.manifest.json" << "devices.0.model"
                                                << QJsonValue("models/Device.glb") << "creator_workspace_profile_invalid";
    // A missing template version gets the legacy code, while a version or ID that is present but
    // wrong gets a mismatch. The numeric "templateId" below is therefore a mismatch, not legacy.
    QTest::newRow("no template version") << "devices/device.device.json" << "templateVersion" << removed
                                         << "creator_workspace_legacy_template";
    QTest::newRow("template version 4") << "devices/device.device.json" << "templateVersion" << QJsonValue(4)
                                        << "creator_workspace_template_mismatch";
    QTest::newRow("template id a number") << "devices/device.device.json" << "templateId" << QJsonValue(7)
                                          << "creator_workspace_template_mismatch";
    QTest::newRow("simulation an object") << "devices/device.device.json" << "simulation" << QJsonValue(QJsonObject())
                                          << "creator_workspace_parameters_invalid";
    QTest::newRow("scale out of range") << "devices/device.device.json" << "model.scale" << QJsonValue(500)
                                        << "creator_workspace_profile_invalid";
    QTest::newRow("broken project file") << "creator.project.json" << "" << QJsonValue() << "creator_workspace_metadata_invalid";
}

void tst_CreatorWorkspaceFiles::loadRefusals()
{
    QFETCH(QString, file);
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    QFETCH(QString, code);

    QTemporaryDir dir;
    const QString root = dir.filePath("root");
    const QString workspace = createProject(root);
    // "[1]" is valid JSON but not an object, so the project file fails as a whole.
    if (member.isEmpty())
        writeBytes(workspace + "/" + file, "[1]");
    else
        patchFile(workspace + "/" + file, member, value);
    // Taken after the damage is done, so the comparison shows that the refused load neither
    // repaired nor changed anything.
    const auto before = treeDigest(workspace);

    const CreatorWorkspaceLoadResult loaded = loadCreatorWorkspace(workspace, kCreatorId, "abcd", "com.abcd.lamp", root);
    QVERIFY(!loaded.ok);
    QCOMPARE(loaded.errorCode, code);
    QVERIFY(!loaded.errorMessage.isEmpty());
    QVERIFY(loaded.workspacePath.isEmpty());
    QCOMPARE(treeDigest(workspace), before);
    if (code == QLatin1String("creator_workspace_parameters_invalid"))
        QVERIFY(loaded.errorMessage.contains(QStringLiteral("simulation 必须是模板参数数组")));
}

void tst_CreatorWorkspaceFiles::loadRefusesFoldersOutsideTheRoot()
{
    QTemporaryDir dir;
    const QString root = dir.filePath("root");
    const QString workspace = createProject(root);
    // Identity and root are fixed, so the folder is all that varies between the calls. An empty
    // code means that the load succeeded.
    const auto load = [&](const QString &path) {
        return loadCreatorWorkspace(path, kCreatorId, "abcd", "com.abcd.lamp", root).errorCode;
    };
    const QString pathCode = QStringLiteral("creator_workspace_path_invalid");
    // The root holds projects but is not one itself.
    QCOMPARE(load(root), pathCode);

    // A copy two levels down, and one outside the root.
    QVERIFY(QDir().mkpath(workspace + "/nested"));
    QCOMPARE(load(workspace + "/nested"), pathCode);
    QCOMPARE(load(dir.path()), pathCode);

    // A linked "icons" folder, then a missing "releases" folder.
    QVERIFY(QDir(workspace + "/icons").removeRecursively());
    // The real folder had to go first, because a link cannot be made under a name already in use.
    QVERIFY(QFile::link(dir.path(), workspace + "/icons"));
    QCOMPARE(load(workspace), pathCode);
    // Removes the link and not its target, which is the temporary folder that holds this whole
    // test.
    QVERIFY(QFile::remove(workspace + "/icons"));
    QVERIFY(QDir().mkpath(workspace + "/icons"));
    QVERIFY(QDir(workspace + "/releases").removeRecursively());
    QCOMPARE(load(workspace), pathCode);
    QVERIFY(QDir().mkpath(workspace + "/releases"));
    // With both folders back the project loads again, so the refusals before came from the link
    // and the missing folder and not from damage left behind.
    QVERIFY(load(workspace).isEmpty());

    // A folder named like the model.
    QVERIFY(QDir().mkpath(workspace + "/models/device.glb"));
    QCOMPARE(load(workspace), pathCode);

    // A project in a folder whose name differs from the root's only in
    // letter case lies outside it.
    const QString twin = createProject(dir.filePath("ROOT"));
    QVERIFY(!twin.isEmpty());
    QCOMPARE(loadCreatorWorkspace(twin, kCreatorId, "abcd", "com.abcd.lamp", dir.filePath("ROOT")).errorCode,
             QString());
    QCOMPARE(load(twin), pathCode);
}

void tst_CreatorWorkspaceFiles::suggestion()
{
    QTemporaryDir dir;
    const QString root = dir.filePath("root");
    // The root has to exist: the last check of this test gets no suggestion for a missing one.
    QVERIFY(QDir().mkpath(root));
    QCOMPARE(suggestNewCreatorModId("com.abcd.lamp", "abcd", root), QStringLiteral("com.abcd.lamp-new"));
    QVERIFY(QDir().mkpath(root + "/com.abcd.lamp-new"));
    // The usual existence test reports false for a link without a target, so the search has to
    // look at the entry itself. With "-new" and "-new-2" taken, the next name is "-new-3".
    QVERIFY(QFile::link(root + "/missing", root + "/com.abcd.lamp-new-2")); // a dangling link is taken
    QCOMPARE(suggestNewCreatorModId("com.abcd.lamp", "abcd", root), QStringLiteral("com.abcd.lamp-new-3"));

    // A 96-character id is cut to fit, trailing "." and "-" dropped.
    const QString longId = "com.abcd." + QString(82, 'x') + ".-yyyy";
    QCOMPARE(longId.size(), 97);
    const QString cut = suggestNewCreatorModId(longId, "abcd", root);
    QCOMPARE(cut, "com.abcd." + QString(82, 'x') + "-new");
    QVERIFY(cut.size() <= 96);

    // Takes "-new" and "-new-2" up to "-new-100"; the first name has no number. The search then
    // gives up and returns an empty string instead of counting on.
    for (int i = 1; i <= 100; ++i)
        QVERIFY(QDir().mkpath(root + "/com.abcd.pole" + (i == 1 ? QString("-new") : QString("-new-%1").arg(i))));
    QVERIFY(suggestNewCreatorModId("com.abcd.pole", "abcd", root).isEmpty());

    // No suggestion is made for an ID outside the namespace, nor for one with nothing after the
    // prefix.
    QVERIFY(suggestNewCreatorModId("com.other.lamp", "abcd", root).isEmpty());
    QVERIFY(suggestNewCreatorModId("com.abcd.", "abcd", root).isEmpty());
    QVERIFY(suggestNewCreatorModId("com.abcd.lamp", "abcd", dir.filePath("missing")).isEmpty());
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(tst_CreatorWorkspaceFiles)
#include "tst_creatorworkspacefiles.moc"
