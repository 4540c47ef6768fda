// Creating a creator project: the checks of the creator's input, the folder
// rules that never touch an existing entry, and the three files it writes
// from the device template beside the program.

#include "templatefixtures.h"

#include "creator/collisionconfig.h"
#include "creator/creatorfiles.h"
#include "creator/creatorpatterns.h"
#include "creator/creatorprojectfiles.h"
#include "creator/devicetemplatecatalog.h"
#include "creator/devicetemplateresolution.h"
#include "creator/modcreatorservice.h"
#include "tests/platform/filesizelimit.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace TemplateFixtures;

namespace {

// Written in lower case because the project file must hold this spelling even when the request
// gives the id in capitals.
const QString CreatorId = QStringLiteral("3f2c1b7a-9d4e-4c1b-8a2f-0123456789ab");

// Returns a request that createProject accepts as it stands. Tests change single fields of it, so
// a refusal can be traced to the changed field.
CreatorProjectRequest request(const QString &root)
{
    CreatorProjectRequest r;
    r.projectsRoot = root;
    r.creatorId = CreatorId;
    r.creatorNamespace = "abcd";
    r.policyVersion = "2025.1";
    r.minimumGameVersion = CreatorMinimumGameVersion;
    r.modId = "com.abcd.lamp";
    // The surrounding blanks are deliberate: the written files must hold the trimmed name.
    r.displayName = "  路灯断路器 ";
    r.description = "一台 110 kV 断路器";
    r.version = "1.0.0";
    r.deviceKind = "CircuitBreaker";
    r.categoryId = "CircuitBreaker";
    // The template catalogue's own entries serve as the platform's category list, so the device
    // kind and category above are sure to be found in it.
    r.categoryCatalog = loadDeviceTemplateCatalog().entries;
    return r;
}

QJsonObject readObject(const QString &path)
{
    return readJsonObjectFile(path, 1048576);
}

// Every file below folder with its content, to prove that nothing changed.
QMap<QString, QByteArray> snapshotOf(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Hidden and System bring in dot files and, on Unix, dangling links, which a plain listing
    // would miss. Links to folders are listed but not entered, since FollowSymlinks is not set.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A link is recorded by its target, so replacing it with a copy of the file would show up.
        // A folder cannot be opened for reading as a file and gets the marker "<dir>", which makes
        // added or removed empty folders visible too.
        files.insert(path, QFileInfo(path).isSymLink() ? QFile::symLinkTarget(path).toUtf8()
                                                       : (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<dir>")));
    }
    return files;
}

} // namespace

// Tests that create a project work below a QTemporaryDir of their own, so they share no files and
// can run in any order.
class TestCreatorProjectCreation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void createsTheThreeFilesFromTheTemplate();
    void refusesInvalidRequests_data();
    void refusesInvalidRequests();
    void existingProjectIsHandedBackUntouched();
    void refusesUnsafeEntriesOfTheProjectName_data();
    void refusesUnsafeEntriesOfTheProjectName();
    void refusesUnsafeRoots_data();
    void refusesUnsafeRoots();
    void failedWriteKeepsWhatWasCommitted();
    void longModIdsShareAFolder();
    void folderNames_data();
    void folderNames();
    void projectsRootIsInLocalAppData();
};

void TestCreatorProjectCreation::initTestCase()
{
    // Requests take their categories from this catalogue. If it fails to load, Qt Test skips the
    // remaining tests instead of reporting a misleading refusal for each.
    QVERIFY2(loadDeviceTemplateCatalog().ok, qPrintable(loadDeviceTemplateCatalog().message));
}

void TestCreatorProjectCreation::createsTheThreeFilesFromTheTemplate()
{
    QTemporaryDir dir;
    // The root does not exist yet; createProject has to make it along with the project folder.
    CreatorProjectRequest r = request(dir.filePath("root"));
    // Both ids are given in capitals, and the folder and files below must hold them in lower case.
    r.modId = "COM.ABCD.LAMP";
    r.creatorId = CreatorId.toUpper();
    const CreatorProjectResult result = ModCreatorService::createProject(r);
    QVERIFY2(result.created, qPrintable(result.message));
    QVERIFY(result.message.isEmpty());
    const QString project = dir.filePath("root/com.abcd.lamp");
    QCOMPARE(result.projectPath, project);
    for (const char *folder : { "devices", "models", "icons", "releases" })
        QVERIFY(QFileInfo(QDir(project).filePath(folder)).isDir());

    QJsonObject projectFile;
    QVERIFY(readCreatorProject(project, &projectFile));
    // projectId differs for each project, so its form alone is checked. It is then removed and the
    // other ten members are compared as a whole, which also catches unexpected ones.
    QCOMPARE(projectFile.size(), 11);
    QVERIFY(matchesPattern(creatorIdPattern, projectFile.value("projectId").toString()));
    projectFile.remove("projectId");
    QCOMPARE(projectFile, (QJsonObject{ { "projectSchemaVersion", 2 }, { "packageFormat", "kstfmod-v2-glb-json-source" },
                                        { "creatorId", CreatorId }, { "creatorNamespace", "abcd" },
                                        { "modId", "com.abcd.lamp" }, { "displayName", "路灯断路器" },
                                        { "version", "1.0.0" }, { "policyVersion", "2025.1" },
                                        { "productionExportAvailable", true },
                                        { "formalPackageFinalizer", "tarsenn-server-v2" } }));

    const QJsonObject manifest = readObject(QDir(project).filePath("mod.manifest.json"));
    QCOMPARE(manifest.size(), 12);
    QCOMPARE(manifest.value("description").toString(), QStringLiteral("一台 110 kV 断路器"));
    QCOMPARE(manifest.value("contentType").toString(), QStringLiteral("device-model"));
    // Compared with a literal instead of CreatorMinimumGameVersion, so a change of the constant
    // has to be confirmed here.
    QCOMPARE(manifest.value("minimumGameVersion").toString(), QStringLiteral("1.1.29"));
    QCOMPARE(manifest.value("files").toArray(), QJsonArray());
    // The stable id is built from the lower-case Mod ID: "mod:" + "com.abcd.lamp" + ":device". The
    // two paths are relative to the project folder, and the icon stays empty until one is chosen.
    QCOMPARE(manifest.value("devices").toArray(),
             (QJsonArray{ QJsonObject{ { "catalogStableId", "mod:com.abcd.lamp:device" }, { "displayName", "路灯断路器" },
                                       { "deviceKind", "CircuitBreaker" }, { "categoryId", "CircuitBreaker" },
                                       { "model", "models/device.glb" },
                                       { "deviceProfileFile", "devices/device.device.json" }, { "icon", "" } } }));

    const QJsonObject profile = readObject(QDir(project).filePath("devices/device.device.json"));
    // Resolves the template a second time, apart from createProject, to have something to hold the
    // written profile against.
    const QJsonObject resolved =
        resolveDeviceTemplate(loadDeviceTemplateCatalog(), "CircuitBreaker", "CircuitBreaker", QString(), -1);
    QCOMPARE(profile.size(), 13);
    QVERIFY(checkDeviceTemplateBinding(profile, resolved));
    QCOMPARE(profile.value("collision").toObject(), defaultCollisionConfig());
    QCOMPARE(profile.value("simulation").toArray(), defaultSimulationParameters(resolved));
    QCOMPARE(profile.value("ports").toArray(), QJsonArray());
    QCOMPARE(profile.value("sceneNodeOverrides").toArray(), QJsonArray());
    // Scale and footprint are compared with the resolved template and not with literals, so the
    // test follows changes to the template data.
    const QJsonObject defaults = resolved.value("defaults").toObject();
    QCOMPARE(profile.value("model").toObject(),
             (QJsonObject{ { "file", "models/device.glb" }, { "scale", defaults.value("modelScale") } }));
    QCOMPARE(profile.value("backpack").toObject(),
             (QJsonObject{ { "categoryId", "CircuitBreaker" }, { "footprint", defaults.value("footprint") }, { "icon", "" } }));
}

// The field column picks the change to make in refusesInvalidRequests. Besides real request fields
// it holds "emptyCatalogue", "version+emptyCatalogue" and "catalogueWithout", which alter the
// category list.
void TestCreatorProjectCreation::refusesInvalidRequests_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");

    const QString identity = "平台尚未下发有效的 v2 Creator ID 或命名空间";
    const QString ns = "Mod ID 必须属于平台分配的命名空间：com.abcd.";
    const QString texts = "显示名称必须为 1–80 字符，说明最多 2000 字符";
    const QString versions = "Mod 版本与最低游戏版本必须为 major.minor.patch 三段非负整数";
    const QString category = "设备类型与平台当前固定分类不匹配，请刷新创作者策略";

    // The third group starts with 6 where the valid CreatorId has 4; otherwise the two are the
    // same.
    QTest::newRow("UUID of version 6") << "creatorId" << "3f2c1b7a-9d4e-6c1b-8a2f-0123456789ab" << identity;
    QTest::newRow("namespace of three") << "creatorNamespace" << "abc" << identity;
    // "com.abcde.x" begins with "com.abcd", so the comparison must include the dot that ends the
    // namespace.
    QTest::newRow("longer namespace in the Mod ID") << "modId" << "com.abcde.x" << ns;
    QTest::newRow("other organisation") << "modId" << "org.abcd.x" << ns;
    // An id that is too short gets the namespace message; it has no message of its own.
    QTest::newRow("two-character Mod ID") << "modId" << "ab" << ns;
    // The three blanks are trimmed away first, which leaves a length of 0 against a minimum of 1.
    QTest::newRow("blank display name") << "displayName" << "   " << texts;
    QTest::newRow("81-character display name") << "displayName" << QString(81, QChar(0x706f)) << texts;
    QTest::newRow("2001-character description") << "description" << QString(2001, 'd') << texts;
    QTest::newRow("two-part version") << "version" << "1.0" << versions;
    QTest::newRow("leading zero version") << "version" << "01.0.0" << versions;
    QTest::newRow("minimum game version with a suffix") << "minimumGameVersion" << "1.1.29-beta" << versions;
    // Breaks two rules at once. The version message must win, which fixes the order of the checks.
    QTest::newRow("version checked before an empty catalogue")
        << "version+emptyCatalogue" << "1.0" << versions;
    QTest::newRow("kind outside the six templates") << "deviceKind" << "Disconnector"
                                                    << "当前设备类型未列入启动器开放的六类 Creator 模板";
    // "Disconnector" is refused as a category of the CircuitBreaker template with the same message
    // as an unknown kind.
    QTest::newRow("category the template lacks") << "categoryId" << "Disconnector"
                                                 << "当前设备类型未列入启动器开放的六类 Creator 模板";
    QTest::newRow("empty category catalogue") << "emptyCatalogue" << "" << category;
    // An overlong policy version is reported with the category message, not with one of its own.
    QTest::newRow("policy version of 65") << "policyVersion" << QString(65, 'p') << category;
    // The launcher has a template for this kind, but the platform's list no longer names it. Both
    // must agree before a project is created.
    QTest::newRow("kind the platform does not list for the creator") << "catalogueWithout" << "CircuitBreaker" << category;
}

void TestCreatorProjectCreation::refusesInvalidRequests()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QTemporaryDir dir;
    CreatorProjectRequest r = request(dir.filePath("root"));
    if (field == "creatorId")
        r.creatorId = value;
    else if (field == "creatorNamespace")
        r.creatorNamespace = value;
    else if (field == "modId")
        r.modId = value;
    else if (field == "displayName")
        r.displayName = value;
    else if (field == "description")
        r.description = value;
    else if (field == "version")
        r.version = value;
    else if (field == "minimumGameVersion")
        r.minimumGameVersion = value;
    else if (field == "deviceKind")
        r.deviceKind = value;
    else if (field == "categoryId")
        r.categoryId = value;
    else if (field == "policyVersion")
        r.policyVersion = value;
    else if (field == "emptyCatalogue")
        r.categoryCatalog.clear();
    else if (field == "version+emptyCatalogue") {
        r.version = value;
        r.categoryCatalog.clear();
    } else if (field == "catalogueWithout") {
        QVariantList others;
        // std::as_const keeps the range-for from detaching the shared list. The entries are
        // filtered into a new list because the original must not change while it is being walked.
        for (const QVariant &entry : std::as_const(r.categoryCatalog)) {
            if (entry.toMap().value("deviceKind").toString() != value)
                others.append(entry);
        }
        r.categoryCatalog = others;
    }

    const CreatorProjectResult result = ModCreatorService::createProject(r);
    QVERIFY(!result.created);
    QCOMPARE(result.message, message);
    QVERIFY(result.projectPath.isEmpty());
    // Not even the root may appear: the whole request is checked before the first folder is made.
    QVERIFY(!QFileInfo::exists(dir.filePath("root")));
}

void TestCreatorProjectCreation::existingProjectIsHandedBackUntouched()
{
    QTemporaryDir dir;
    QVERIFY(ModCreatorService::createProject(request(dir.filePath("root"))).created);
    // Taken after the first creation, so the comparison at the end covers its files and folders.
    const QMap<QString, QByteArray> before = snapshotOf(dir.path());

    CreatorProjectRequest again = request(dir.filePath("root"));
    // A different name makes an overwrite visible; with an identical request, rewritten files
    // could look almost the same.
    again.displayName = "另一个名字";
    const CreatorProjectResult result = ModCreatorService::createProject(again);
    QVERIFY(!result.created);
    QCOMPARE(result.message, QStringLiteral("同一 Mod ID 的 Creator 项目已经存在"));
    // created is false, yet the path is filled in. This is how a caller tells an existing project
    // it can open from a refusal, where the path is empty.
    QCOMPARE(result.projectPath, dir.filePath("root/com.abcd.lamp"));
    QCOMPARE(snapshotOf(dir.path()), before);
}

void TestCreatorProjectCreation::refusesUnsafeEntriesOfTheProjectName_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder without project file") << "folder";
    QTest::newRow("a regular file") << "file";
    // A dangling link reports false to a plain existence check, which follows links. The name is
    // taken all the same and must not be written through.
    QTest::newRow("a dangling link") << "dangling";
    QTest::newRow("a link to a real project") << "link";
    QTest::newRow("a project file that is a link") << "fileLink";
}

void TestCreatorProjectCreation::refusesUnsafeEntriesOfTheProjectName()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString root = dir.filePath("root");
    const QString entry = root + "/com.abcd.lamp";
    QVERIFY(QDir().mkpath(root));
    if (kind == "folder") {
        // The subfolder makes the entry look like a project, but there is no creator.project.json
        // in it.
        QVERIFY(QDir().mkpath(entry + "/models"));
    } else if (kind == "file") {
        QVERIFY(writeJson(entry, QJsonObject()));
    } else if (kind == "dangling") {
        QVERIFY(QFile::link(dir.filePath("nowhere"), entry));
    } else if (kind == "link") {
        // The target is a complete, valid project, so the link itself is the sole reason to
        // refuse.
        QVERIFY(ModCreatorService::createProject(request(dir.filePath("elsewhere"))).created);
        QVERIFY(QFile::link(dir.filePath("elsewhere/com.abcd.lamp"), entry));
    } else if (kind == "fileLink") {
        // Here the project folder is real and just the project file inside it is a link, leading
        // to a file outside the folder.
        QVERIFY(QDir().mkpath(entry));
        QVERIFY(writeJson(dir.filePath("real.json"), QJsonObject{ { "projectSchemaVersion", 2 } }));
        QVERIFY(QFile::link(dir.filePath("real.json"), entry + "/creator.project.json"));
    }
    // Taken once the entry is in place and over the whole temporary folder, so a write through a
    // link to its target would be noticed as well.
    const QMap<QString, QByteArray> before = snapshotOf(dir.path());

    const CreatorProjectResult result = ModCreatorService::createProject(request(root));
    QVERIFY(!result.created);
    QCOMPARE(result.message, QStringLiteral("同名 Creator 目录不是可安全恢复的项目，原文件未修改。请更换 Mod ID 创建空项目。"));
    // Unlike an existing project, an entry that cannot be recovered is not handed back to the
    // caller.
    QVERIFY(result.projectPath.isEmpty());
    QCOMPARE(snapshotOf(dir.path()), before);
}

void TestCreatorProjectCreation::refusesUnsafeRoots_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a regular file") << "file";
    QTest::newRow("a link to a folder") << "link";
}

void TestCreatorProjectCreation::refusesUnsafeRoots()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString root = dir.filePath("root");
    if (kind == "file") {
        QVERIFY(writeJson(root, QJsonObject()));
    } else {
        QVERIFY(QDir().mkpath(dir.filePath("real")));
        QVERIFY(QFile::link(dir.filePath("real"), root));
    }
    const CreatorProjectResult result = ModCreatorService::createProject(request(root));
    QVERIFY(!result.created);
    QCOMPARE(result.message, QStringLiteral("Creator 项目根目录无效或是符号链接，已拒绝写入"));
    // Guards against writing through the link. In the "file" row the folder was never made, and
    // QDir::isEmpty is also true for a missing folder, so the check matters for the "link" row.
    QVERIFY(QDir(dir.filePath("real")).isEmpty());
}

void TestCreatorProjectCreation::failedWriteKeepsWhatWasCommitted()
{
    // The device profile is the largest of the three files: a size limit
    // between it and the other two makes only the third write fail.
    QTemporaryDir scratch;
    // A trial run without a limit supplies the real file sizes. The second run uses an equal
    // request, so its files should come out the same length.
    QVERIFY(ModCreatorService::createProject(request(scratch.filePath("root"))).created);
    const QString measured = scratch.filePath("root/com.abcd.lamp/");
    const qint64 project = QFileInfo(measured + "creator.project.json").size();
    const qint64 manifest = QFileInfo(measured + "mod.manifest.json").size();
    const qint64 profile = QFileInfo(measured + "devices/device.device.json").size();
    // Keeps room for the limit, which is set 4 bytes above the larger of the two small files. If
    // that file has 600 bytes, the limit is 604 and the profile must have more than 608.
    QVERIFY(profile > qMax(project, manifest) + 8);

    QTemporaryDir dir;
    const QString root = dir.filePath("root");
    CreatorProjectResult result;
    {
        // The inner block ends the limit before the checks and the second createProject; otherwise
        // the retry would run under it too.
        FileSizeLimit limit(rlim_t(qMax(project, manifest) + 4));
        // Without an active limit the third write would succeed and the test would exercise
        // nothing.
        QVERIFY(limit.isActive());
        result = ModCreatorService::createProject(request(root));
    }
    QVERIFY(!result.created);
    QCOMPARE(result.message, QStringLiteral("Creator v2 项目模板写入失败"));
    QVERIFY(result.projectPath.isEmpty());
    const QDir folder(root + "/com.abcd.lamp");
    // The two files written before the failure stay and are complete: the project file can be read
    // and the manifest holds its Mod ID.
    QVERIFY(readCreatorProject(folder.path()));
    QCOMPARE(readObject(folder.filePath("mod.manifest.json")).value("modId").toString(), QStringLiteral("com.abcd.lamp"));
    // No half-written profile and no temporary file is left behind.
    QCOMPARE(QDir(folder.filePath("devices")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());

    // Since the project file was committed, a retry finds an existing project and returns its path
    // instead of writing the template again.
    const CreatorProjectResult again = ModCreatorService::createProject(request(root));
    QVERIFY(!again.created);
    QCOMPARE(again.message, QStringLiteral("同一 Mod ID 的 Creator 项目已经存在"));
    QCOMPARE(again.projectPath, folder.path());
}

void TestCreatorProjectCreation::longModIdsShareAFolder()
{
    QTemporaryDir dir;
    // 9 characters plus 87 make exactly 96, the length at which folder names are cut. Whatever
    // follows the stem is lost from the folder name.
    const QString stem = QStringLiteral("com.abcd.") + QString(87, 'x');
    CreatorProjectRequest first = request(dir.filePath("root"));
    first.modId = stem + "first";
    const CreatorProjectResult created = ModCreatorService::createProject(first);
    QVERIFY2(created.created, qPrintable(created.message));
    QCOMPARE(QFileInfo(created.projectPath).fileName(), stem);

    CreatorProjectRequest second = request(dir.filePath("root"));
    second.modId = stem + "second";
    const CreatorProjectResult result = ModCreatorService::createProject(second);
    // The two Mod IDs differ, but both map to the same folder, so the second request gets the
    // answer for an existing project and the first project's path.
    QVERIFY(!result.created);
    QCOMPARE(result.message, QStringLiteral("同一 Mod ID 的 Creator 项目已经存在"));
    QCOMPARE(result.projectPath, created.projectPath);
}

void TestCreatorProjectCreation::folderNames_data()
{
    QTest::addColumn<QString>("modId");
    QTest::addColumn<QString>("folder");
    QTest::newRow("valid id") << "com.abcd.lamp-2" << "com.abcd.lamp-2";
    QTest::newRow("underscore") << "a_b" << "a-b";
    QTest::newRow("hyphen runs collapse") << "a__--b" << "a-b";
    // Capitals are replaced, not lowered: "B" becomes a hyphen, and the blank and "L" collapse
    // into a single one. createProject therefore has to lower the Mod ID before it derives the
    // folder.
    QTest::newRow("capitals and blanks") << "Big Lamp" << "-ig-amp";
    QTest::newRow("cut to 96") << QString(120, 'a') << QString(96, 'a');
}

void TestCreatorProjectCreation::folderNames()
{
    QFETCH(QString, modId);
    QFETCH(QString, folder);
    QCOMPARE(projectFolderName(modId), folder);
}

void TestCreatorProjectCreation::projectsRootIsInLocalAppData()
{
    // Test mode moves the standard locations away from the user's real data, so the existence
    // check below does not depend on projects already on the machine.
    QStandardPaths::setTestModeEnabled(true);
    const QString root = creatorProjectsRoot();
    QCOMPARE(root, QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath("CreatorProjects"));
    // Asking for the root must not create it; that is left to createProject.
    QVERIFY(!QFileInfo::exists(root));
    QStandardPaths::setTestModeEnabled(false);
}

// Provides a QCoreApplication without a GUI; the application data location is derived from the
// application's name.
QTEST_GUILESS_MAIN(TestCreatorProjectCreation)
#include "tst_creatorprojectcreation.moc"
