// The version-2 source package: what the builder packs from a workspace, in
// which order and with which digests, what it refuses, that it never touches
// the previous package on failure, and the package check it relies on.

#include "templatefixtures.h"

#include "creator/creatorfiles.h"
#include "creator/creatorprojectfiles.h"
#include "creator/devicetemplatecatalog.h"
#include "creator/heldpathset.h"
#include "creator/modcreatorservice.h"
#include "tests/platform/filesizelimit.h"
#include "tests/support/glbfixturebuilder.h"
#include "tests/support/zipfixturebuilder.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <unistd.h>

using namespace TemplateFixtures;

namespace {

// The letters are lower case on purpose: packageCheck upper-cases this value and expects the
// identity error, so an id made of digits alone would make that row pointless.
const QString CreatorId = QStringLiteral("3f2c1b7a-9d4e-4c1b-8a2f-0123456789ab");
// Relative to the workspace and built from the Mod ID and version set in makeWorkspace. Change one
// of those and this name has to follow, or the path comparisons below look at a file that is not
// there.
const QString PackageName = QStringLiteral("releases/com.abcd.lamp-1.0.0.kstfmodsrc");

// A file that cannot be opened gives a marker text instead of empty bytes, so a comparison with
// the expected content fails visibly and a lost file is not mistaken for an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// QVERIFY and QCOMPARE return from this helper alone. A failed write is recorded against the
// running test, but the caller goes on with its next statement.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Truncate matters when a shorter model replaces a longer one: without it the tail of the old
    // file would stay behind the new bytes.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Drawing and encoding are the same on each call, so a test can call this again to get the bytes
// it expects in the package instead of keeping the first result.
QByteArray pngIcon()
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 20));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A breaker body with two terminal nodes for the ports.
QByteArray breakerModel(bool unnamedExtraNode = false)
{
    // The add calls return node indexes, and these serve both for the parent links and for setting
    // members. Node names joined by slashes give the anchor paths used in the profile, such as
    // Breaker/TerminalIn. Only the body gets a mesh, which the collision row depends on.
    GlbFixtureBuilder glb;
    const int body = glb.addNode("Breaker", glb.addBoxMesh(1, 2, 1));
    const int in = glb.addNode("TerminalIn");
    const int out = glb.addNode("TerminalOut");
    glb.addChild(body, in);
    glb.addChild(body, out);
    glb.setNodeMember(in, "translation", QJsonArray{ -0.5, 1, 0 });
    glb.setNodeMember(out, "translation", QJsonArray{ 0.5, 1, 0 });
    // A node without a name is what makes the normalised model differ from the input. With all
    // nodes named, the packed model is byte for byte the workspace file.
    if (unnamedExtraNode)
        glb.addChild(body, glb.addNode(QString()));
    return glb.build();
}

// Both ports share the same voltage because the template decides it for the whole device; the last
// row of packageCheck sets one of them to 35 and is refused.
QJsonObject portEntry(const QString &key, const QString &anchor)
{
    return QJsonObject{ { "portKey", key }, { "anchorPath", anchor }, { "voltageKv", 110 }, { "portKind", 0 },
                        { "enabled", true } };
}

// Reads with a limit of 1048576 bytes, which is 1 MiB and far above what these small project files
// need.
QJsonObject read(const QString &path)
{
    return readJsonObjectFile(path, 1048576);
}

// Rewrites a whole JSON file with one value changed. The member may be a dotted path with array
// indexes: devices.0.icon reaches into the first device, devices.1 adds a second one to a list of
// one, and the value removed() drops the member.
void update(const QString &path, const QString &member, const QJsonValue &value)
{
    QVERIFY(writeWorkspaceJsonFile(path, patched(read(path), member, value)));
}

// Writes the model and records its digest in the project, as a model
// import does.
void putModel(const QString &workspace, const QByteArray &glb)
{
    // File and record come from the same bytes, so the builder's integrity comparison passes and a
    // test can get at later checks. A test that wants a mismatch writes the model file directly.
    writeBytes(workspace + "/models/device.glb", glb);
    update(workspace + "/creator.project.json", "modelIntegrity",
           makeModelIntegrityRecord(sha256Hex(glb), glb.size()));
}

// A created project with a model, ports on its terminals, one scene node
// override with a rotation of length 2 and, optionally, an icon.
QString makeWorkspace(const QTemporaryDir &dir, bool withIcon = true)
{
    CreatorProjectRequest request;
    request.projectsRoot = dir.filePath("root");
    request.creatorId = CreatorId;
    request.creatorNamespace = "abcd";
    request.policyVersion = "2025.1";
    request.minimumGameVersion = CreatorMinimumGameVersion;
    request.modId = "com.abcd.lamp";
    request.displayName = "路灯断路器";
    request.version = "1.0.0";
    request.deviceKind = "CircuitBreaker";
    request.categoryId = "CircuitBreaker";
    // The entries are taken without looking at the load result; initTestCase checks that the
    // catalogue loads before any test gets here.
    request.categoryCatalog = loadDeviceTemplateCatalog().entries;
    const CreatorProjectResult created = ModCreatorService::createProject(request);
    const QString workspace = created.projectPath;
    // The test macros expand to a plain return, which a function returning QString does not allow,
    // so the checks sit in a lambda without a result. A failed check leaves the lambda early, and
    // the workspace path is still returned to the caller.
    [&] {
        QVERIFY2(created.created, qPrintable(created.message));
        putModel(workspace, breakerModel());
        const QString profile = workspace + "/devices/device.device.json";
        // The anchors must name nodes of the model written just before, because the builder
        // resolves such paths against the real GLB nodes.
        update(profile, "ports", QJsonArray{ portEntry("in", "Breaker/TerminalIn"), portEntry("out", "Breaker/TerminalOut") });
        // The quaternion 0, 0, 0, 2 points the right way but has length 2. The builder has to
        // divide it down to 0, 0, 0, 1, since the package check refuses a rotation that is not of
        // unit length.
        update(profile, "sceneNodeOverrides",
               QJsonArray{ QJsonObject{ { "anchorPath", "Breaker/TerminalIn" }, { "displayName", "进线" },
                                        { "translation", QJsonArray{ 0, 0, 0 } }, { "rotation", QJsonArray{ 0, 0, 0, 2 } },
                                        { "scale", QJsonArray{ 1, 1, 1 } } } });
        // The picture is first written beside the project and then imported, so it enters the
        // workspace as icons/device.png through the service itself. Without it the package has
        // three entries instead of four, and the model moves from index 3 to index 2.
        if (withIcon) {
            writeBytes(dir.filePath("icon.png"), pngIcon());
            QVERIFY(ModCreatorService::importIcon(workspace, dir.filePath("icon.png")).success);
        }
    }();
    return workspace;
}

// Keeps the order in which the archive is read back, so comparing the list checks the packing
// order as well as the names.
QStringList entryNames(const QList<ZipFixtureEntry> &entries)
{
    QStringList names;
    for (const ZipFixtureEntry &entry : entries)
        names.append(QString::fromUtf8(entry.rawName));
    return names;
}

// The entries of a package as (name, bytes), to build changed copies from.
QList<QPair<QByteArray, QByteArray>> contentsOf(const QString &package)
{
    // Archive order is kept, which leaves the manifest at index 0. packageCheck relies on that
    // when it clears the file records.
    QList<QPair<QByteArray, QByteArray>> contents;
    for (const ZipFixtureEntry &entry : ZipFixtureBuilder::readBackFile(package))
        contents.append({ entry.rawName, entry.data });
    return contents;
}

// Entries are stored uncompressed, as the builder stores them, and in the order given. A rebuilt
// copy therefore differs from the real package in the changed content and not in its compression.
QByteArray zipOf(const QList<QPair<QByteArray, QByteArray>> &contents)
{
    ZipFixtureBuilder zip;
    for (const auto &[name, data] : contents)
        zip.addFile(name, data, ZipFixtureBuilder::Method::Stored);
    return zip.build();
}

// Serialising again may change the layout of the JSON and so its digest. That does no harm to the
// manifest, which has no record of its own in files, but a changed profile no longer matches its
// record.
QByteArray changedJson(const QByteArray &json, const QString &path, const QJsonValue &value)
{
    return QJsonDocument(patched(QJsonDocument::fromJson(json).object(), path, value)).toJson();
}

} // namespace

// Qt Test calls initTestCase first, then each test, once per row where a function with the same
// name and the ending _data supplies rows. Tests that change a workspace make their own in a
// temporary folder; the package built at the start is shared and may only be read, copied or
// linked.
class TestSourcePackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void packsManifestAndResourcesInOrderWithDigests();
    void packsTheNormalisedModelAndAnEmptyOverrideList();
    void refusesUnsafeOrInconsistentWorkspaces_data();
    void refusesUnsafeOrInconsistentWorkspaces();
    void failedBuildsKeepThePreviousPackage();
    void packageCheck_data();
    void packageCheck();
    void packageCheckOfFileAndArchive_data();
    void packageCheckOfFileAndArchive();
    void heldPathsRefuseLinksAndNoticeSwaps();

private:
    // A member and not a local variable, because the folder is deleted with this object and the
    // shared package lies inside it.
    QTemporaryDir m_reference;
    QString m_package; // a valid package built once
};

// If a check fails here, Qt Test runs none of the other tests, so they can use the shared package
// without asking whether it was built.
void TestSourcePackage::initTestCase()
{
    QVERIFY2(loadDeviceTemplateCatalog().ok, qPrintable(loadDeviceTemplateCatalog().message));
    const QString workspace = makeWorkspace(m_reference);
    const CreatorPackageInspection built = ModCreatorService::buildSourcePackage(workspace);
    QVERIFY2(built.valid, qPrintable(built.error));
    m_package = built.packagePath;
}

void TestSourcePackage::packsManifestAndResourcesInOrderWithDigests()
{
    QTemporaryDir dir;
    const QString workspace = makeWorkspace(dir);
    // The extra dot segment checks that the builder cleans its input: the path it reports must
    // equal the one formed from the plain workspace path.
    const CreatorPackageInspection result = ModCreatorService::buildSourcePackage(workspace + "/./");
    QVERIFY2(result.valid, qPrintable(result.error));
    QVERIFY(result.error.isEmpty());
    QCOMPARE(result.packagePath, QDir(workspace).filePath(PackageName));
    QCOMPARE(result.modId, QStringLiteral("com.abcd.lamp"));
    QCOMPARE(result.displayName, QStringLiteral("路灯断路器"));
    QCOMPARE(result.version, QStringLiteral("1.0.0"));
    // Digest and size must describe the finished file on disk, so both are worked out again from
    // that file.
    QCOMPARE(result.sha256, sha256HexOfFile(result.packagePath));
    QCOMPARE(result.bytes, QFileInfo(result.packagePath).size());
    // Only the package is left in releases: no temporary file.
    QCOMPARE(QDir(workspace + "/releases").entryList(QDir::Files | QDir::Hidden),
             QStringList{ "com.abcd.lamp-1.0.0.kstfmodsrc" });

    const QList<ZipFixtureEntry> entries = ZipFixtureBuilder::readBackFile(result.packagePath);
    // The manifest comes first and the resources follow sorted by path. Later lines address
    // entries by index and count on this order.
    QCOMPARE(entryNames(entries), QStringList({ "mod.manifest.json", "devices/device.device.json", "icons/device.png",
                                                "models/device.glb" }));
    for (const ZipFixtureEntry &entry : entries)
        QCOMPARE(entry.compressionMethod, 0);

    const QJsonObject manifest = QJsonDocument::fromJson(entries.at(0).data).object();
    const QJsonObject workspaceManifest = read(workspace + "/mod.manifest.json");
    // With its files list emptied, the packed manifest must equal the one in the workspace. This
    // shows that the builder fills in that list and changes nothing else, and that the workspace
    // manifest itself keeps an empty list.
    QCOMPARE(patched(manifest, "files", QJsonArray()), workspaceManifest);
    const QJsonArray files = manifest.value("files").toArray();
    QCOMPARE(files.size(), 3);
    const QStringList types{ "application/json", "image/png", "model/gltf-binary" };
    // Record i describes entry i + 1, since the manifest at index 0 has no record of itself:
    // record 0 belongs to the profile, 1 to the icon and 2 to the model.
    for (int i = 0; i < 3; ++i) {
        const QJsonObject record = files.at(i).toObject();
        const ZipFixtureEntry &entry = entries.at(i + 1);
        // QJsonObject returns its keys sorted, so the list is written alphabetically. The exact
        // comparison also fails when a record gains a member.
        QCOMPARE(record.keys(), QStringList({ "bytes", "mediaType", "path", "sha256" }));
        QCOMPARE(record.value("path").toString(), QString::fromUtf8(entry.rawName));
        QCOMPARE(record.value("bytes").toInteger(), entry.data.size());
        QCOMPARE(record.value("sha256").toString(), sha256Hex(entry.data));
        QCOMPARE(record.value("mediaType").toString(), types.at(i));
    }
    QCOMPARE(entries.at(2).data, pngIcon());
    // Each node of this model has a name, so normalising leaves the bytes alone and the workspace
    // file can be compared directly.
    QCOMPARE(entries.at(3).data, readAll(workspace + "/models/device.glb"));

    // The packed profile carries the normalised overrides; the workspace keeps its own.
    const QJsonObject profile = QJsonDocument::fromJson(entries.at(1).data).object();
    // The workspace rotation 0, 0, 0, 2 divided by its length 2 gives 0, 0, 0, 1.
    QCOMPARE(profile.value("sceneNodeOverrides").toArray().at(0).toObject().value("rotation").toArray(),
             QJsonArray({ 0, 0, 0, 1 }));
    // The overrides are taken out on both sides because they differ on purpose; the rest of the
    // profile must be carried over unchanged.
    QCOMPARE(patched(profile, "sceneNodeOverrides", removed()),
             patched(read(workspace + "/devices/device.device.json"), "sceneNodeOverrides", removed()));

    // The package the builder checked is the one a later check accepts.
    const CreatorPackageInspection checked = ModCreatorService::inspectSourcePackage(result.packagePath, "com.abcd.");
    QVERIFY2(checked.valid, qPrintable(checked.error));
    QCOMPARE(checked.sha256, result.sha256);
}

void TestSourcePackage::packsTheNormalisedModelAndAnEmptyOverrideList()
{
    QTemporaryDir dir;
    const QString workspace = makeWorkspace(dir, false);
    // The recorded digest is that of the file as it lies in the workspace, before normalising. The
    // builder has to compare this file with the record, yet pack and digest the normalised form.
    putModel(workspace, breakerModel(true));
    update(workspace + "/devices/device.device.json", "sceneNodeOverrides", removed());
    const CreatorPackageInspection result = ModCreatorService::buildSourcePackage(workspace);
    QVERIFY2(result.valid, qPrintable(result.error));

    const QList<ZipFixtureEntry> entries = ZipFixtureBuilder::readBackFile(result.packagePath);
    QCOMPARE(entryNames(entries), QStringList({ "mod.manifest.json", "devices/device.device.json", "models/device.glb" }));
    const QByteArray packedModel = entries.at(2).data;
    // Expected bytes come from the service's own inspection of the same input. The next check
    // makes sure that they really differ from the workspace file, without which this comparison
    // would prove little.
    QCOMPARE(packedModel, ModCreatorService::inspectGlb(breakerModel(true), false).normalizedGlb);
    QVERIFY(packedModel != readAll(workspace + "/models/device.glb"));
    const QJsonObject manifest = QJsonDocument::fromJson(entries.at(0).data).object();
    // There is no icon here, so the model record is at index 1, behind the profile.
    QCOMPARE(manifest.value("files").toArray().at(1).toObject().value("sha256").toString(), sha256Hex(packedModel));
    QCOMPARE(QJsonDocument::fromJson(entries.at(1).data).object().value("sceneNodeOverrides").toArray(), QJsonArray());
}

// The change column is a key that the test turns into one edit of a workspace that would otherwise
// build. The message is compared in full, so a row also shows which check stopped the build, and
// not merely that one did.
void TestSourcePackage::refusesUnsafeOrInconsistentWorkspaces_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");

    const QString unsafe = "Creator v2 工作区路径不安全，不能包含链接、重解析点或项目外文件";
    const QString manifest = "v2 Manifest 无效";
    QTest::newRow("icons folder missing") << "removeIcons" << unsafe;
    QTest::newRow("workspace reached through a link") << "linkedWorkspace" << unsafe;
    QTest::newRow("releases folder is a link") << "linkedReleases" << unsafe;
    QTest::newRow("project file with a second name") << "hardLinkedProject" << unsafe;
    QTest::newRow("not a version-2 project") << "projectFormat" << "Creator v2 工作区无效";
    QTest::newRow("manifest schema 3") << "schema3" << manifest;
    QTest::newRow("two-part version") << "twoPartVersion" << manifest;
    QTest::newRow("minimum game version with a leading zero") << "leadingZero" << manifest;
    QTest::newRow("two devices") << "twoDevices" << "当前 Creator UI 每个项目必须包含一个设备";
    QTest::newRow("model named otherwise") << "otherModel" << "Creator v2 模型文件必须为 models/device.glb";
    // The error repeats the path as the manifest wrote it, which is why this row and the next
    // expect the unresolved text.
    QTest::newRow("icon outside the workspace") << "iconParent" << "工作区缺少安全的必需资源：../icon.png";
    QTest::newRow("icon as an absolute path") << "iconAbsolute" << "工作区缺少安全的必需资源：/etc/hostname";
    QTest::newRow("icon with a second hard link") << "iconHardLink" << "工作区缺少安全的必需资源：icons/device.png";
    QTest::newRow("icon that is a link") << "iconLink" << "工作区缺少安全的必需资源：icons/device.png";
    QTest::newRow("icon missing") << "iconMissing" << "工作区缺少安全的必需资源：icons/device.png";
    // The row writes 16 bytes, which is below the lower bound of 20 B named in the message.
    QTest::newRow("model broken") << "brokenModel" << "GLB 大小必须在 20 B–64 MiB 范围内";
    QTest::newRow("collision on a node without mesh") << "collision" << "网格碰撞只能选择自身具有网格的部件：Breaker/TerminalIn";
    QTest::newRow("overrides not an array") << "overridesObject" << "v2 sceneNodeOverrides 必须是数组";
    QTest::newRow("override on a missing node") << "overrideMissing"
                                                << "v2 sceneNodeOverrides[0].anchorPath 不是默认 scene 可达的真实 GLB 节点路径";
    QTest::newRow("no integrity record") << "noRecord" << "工作区 GLB 缺少导入 SHA-256 记录，请重新导入模型后再打包";
    // The digest is the right one written in capitals. It counts as a damaged record and not as a
    // changed model, so the form is checked apart from the value.
    QTest::newRow("damaged integrity record") << "badRecord" << "Creator 项目的模型 SHA-256 完整性记录无效";
    QTest::newRow("model changed in one byte") << "changedModel"
                                               << "工作区 GLB 已在导入后发生变化，SHA-256 不一致；请重新导入并预览模型";
    QTest::newRow("a folder where the package goes") << "targetFolder" << "v2 源内容包目标路径不安全";
    // 1.1.28 is a well-formed version and one step below the required 1.1.29. It gets through the
    // manifest checks and is refused by the package check, whose message the builder hands on.
    QTest::newRow("the package check refuses") << "oldGame"
                                               << "自定义挂点设备模板要求最低游戏版本 1.1.29，请更新项目最低版本后发布";
}

void TestSourcePackage::refusesUnsafeOrInconsistentWorkspaces()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QString workspace = makeWorkspace(dir);
    const QString manifest = workspace + "/mod.manifest.json";
    const QString profile = workspace + "/devices/device.device.json";
    const QString project = workspace + "/creator.project.json";

    // The icon reference is blanked too. Otherwise the missing picture would be a second reason to
    // refuse, and the row could not show that the missing folder is enough.
    if (change == "removeIcons") {
        QVERIFY(QDir(workspace + "/icons").removeRecursively());
        update(manifest, "devices.0.icon", "");
    } else if (change == "linkedWorkspace") {
        // The build is started through the alias although the folder behind it is a good
        // workspace, so the link is the one thing wrong.
        QVERIFY(QFile::link(workspace, dir.filePath("alias")));
        workspace = dir.filePath("alias");
    } else if (change == "linkedReleases") {
        // The real folder has to go first, because a link cannot be created under a name that is
        // taken. Its target lies outside the workspace, where a careless build would put the
        // package.
        QVERIFY(QDir(workspace + "/releases").removeRecursively());
        QVERIFY(QDir().mkpath(dir.filePath("elsewhere")));
        QVERIFY(QFile::link(dir.filePath("elsewhere"), workspace + "/releases"));
    } else if (change == "hardLinkedProject") {
        // QFile can only make symbolic links, so the system call is used. The second name lies
        // outside the workspace: the project file is an ordinary file there, and only its link
        // count gives it away.
        QCOMPARE(::link(QFile::encodeName(project).constData(), QFile::encodeName(dir.filePath("second")).constData()), 0);
    } else if (change == "projectFormat") {
        update(project, "packageFormat", "kstfmod-v1");
    } else if (change == "schema3") {
        update(manifest, "schemaVersion", 3);
    } else if (change == "twoPartVersion") {
        update(manifest, "version", "1.0");
    } else if (change == "leadingZero") {
        update(manifest, "minimumGameVersion", "1.01.29");
    } else if (change == "twoDevices") {
        update(manifest, "devices.1", read(manifest).value("devices").toArray().at(0));
    } else if (change == "otherModel") {
        update(manifest, "devices.0.model", "models/other.glb");
    } else if (change == "iconParent") {
        update(manifest, "devices.0.icon", "../icon.png");
    } else if (change == "iconAbsolute") {
        update(manifest, "devices.0.icon", "/etc/hostname");
    } else if (change == "iconHardLink") {
        QCOMPARE(::link(QFile::encodeName(workspace + "/icons/device.png").constData(),
                        QFile::encodeName(dir.filePath("icon-copy.png")).constData()), 0);
    } else if (change == "iconLink") {
        // The picture is moved out and linked back under its old name, so it can still be read
        // with the same content. The refusal is about the link and not about a missing or bad
        // image.
        QVERIFY(QFile::rename(workspace + "/icons/device.png", dir.filePath("moved.png")));
        QVERIFY(QFile::link(dir.filePath("moved.png"), workspace + "/icons/device.png"));
    } else if (change == "iconMissing") {
        QVERIFY(QFile::remove(workspace + "/icons/device.png"));
    } else if (change == "brokenModel") {
        // putModel records a matching digest for the broken bytes, so the size check is what fails
        // and not the integrity comparison.
        putModel(workspace, QByteArray(16, 'g'));
    } else if (change == "collision") {
        update(profile, "collision.meshNodes", QJsonArray{ "Breaker/TerminalIn" });
    } else if (change == "overridesObject") {
        update(profile, "sceneNodeOverrides", QJsonObject());
    } else if (change == "overrideMissing") {
        update(profile, "sceneNodeOverrides.0.anchorPath", "Breaker/Gone");
    } else if (change == "noRecord") {
        update(project, "modelIntegrity", removed());
    } else if (change == "badRecord") {
        update(project, "modelIntegrity.sha256", read(project).value("modelIntegrity").toObject().value("sha256").toString().toUpper());
    } else if (change == "changedModel") {
        // The lowest bit of the first position: the same size, still a valid model.
        QByteArray model = readAll(workspace + "/models/device.glb");
        // Finds the first byte of the binary chunk: 12 bytes of file header, 8 of JSON chunk
        // header, the JSON itself, and 8 of binary chunk header. The JSON length is the
        // little-endian number at offset 12. With 400 bytes of JSON the result is 12 + 8 + 400 + 8
        // = 428.
        const qsizetype bin = 12 + 8 + qFromLittleEndian<quint32>(model.constData() + 12) + 8;
        model[bin] = char(model.at(bin) ^ 0x01);
        // Written without putModel, so the project still holds the digest of the earlier bytes.
        writeBytes(workspace + "/models/device.glb", model);
    } else if (change == "targetFolder") {
        QVERIFY(QDir().mkpath(QDir(workspace).filePath(PackageName)));
    } else if (change == "oldGame") {
        update(manifest, "minimumGameVersion", "1.1.28");
    }

    const CreatorPackageInspection result = ModCreatorService::buildSourcePackage(workspace);
    QVERIFY(!result.valid);
    QCOMPARE(result.error, message);
    // For targetFolder the name exists because the test itself made a folder there. For
    // linkedReleases the listing below does the work.
    if (change != "targetFolder" && change != "linkedReleases")
        QVERIFY(!QFileInfo::exists(QDir(workspace).filePath(PackageName)));
    // isDir follows links, so for linkedReleases this lists the folder outside the workspace and
    // shows that nothing was written through the link. Hidden files are included to catch a
    // temporary file left by the failed build.
    if (QFileInfo(workspace + "/releases").isDir() && change != "targetFolder")
        QCOMPARE(QDir(workspace + "/releases").entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestSourcePackage::failedBuildsKeepThePreviousPackage()
{
    QTemporaryDir dir;
    const QString workspace = makeWorkspace(dir);
    const CreatorPackageInspection first = ModCreatorService::buildSourcePackage(workspace);
    QVERIFY2(first.valid, qPrintable(first.error));
    // The bytes are kept in memory, because the file is the very thing that a failed build might
    // damage.
    const QByteArray previous = readAll(first.packagePath);

    // Refused by the package check: the earlier package stays byte for byte.
    update(workspace + "/mod.manifest.json", "minimumGameVersion", "1.1.28");
    QVERIFY(!ModCreatorService::buildSourcePackage(workspace).valid);
    QCOMPARE(readAll(first.packagePath), previous);
    // Put back to an accepted version, so that the write limit is the only reason for the next
    // failure.
    update(workspace + "/mod.manifest.json", "minimumGameVersion", "1.1.29");

    // The archive cannot be written in full.
    CreatorPackageInspection limited;
    {
        // The guard lives in its own block so that the limit ends before the last build, which has
        // to write its archive in full. The result is declared outside in order to outlive it.
        FileSizeLimit limit(4096);
        QVERIFY(limit.isActive());
        limited = ModCreatorService::buildSourcePackage(workspace);
    }
    QVERIFY(!limited.valid);
    QCOMPARE(limited.error, QStringLiteral("v2 源内容包写入失败，上一份源包已保留"));
    QCOMPARE(readAll(first.packagePath), previous);
    // A build that stops halfway through writing must also clear away its unfinished file, so the
    // earlier package is the only one listed.
    QCOMPARE(QDir(workspace + "/releases").entryList(QDir::Files | QDir::Hidden),
             QStringList{ "com.abcd.lamp-1.0.0.kstfmodsrc" });

    // A later successful build replaces it.
    update(workspace + "/mod.manifest.json", "description", "第二版说明");
    const CreatorPackageInspection second = ModCreatorService::buildSourcePackage(workspace);
    QVERIFY2(second.valid, qPrintable(second.error));
    QVERIFY(readAll(second.packagePath) != previous);
}

// Each row sets one value in one entry of the good package: entry names the file in the archive,
// path is the dotted member. An empty prefix means that the caller expects no particular
// namespace.
void TestSourcePackage::packageCheck_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("message"); // empty: valid

    const QString identity = "v2 Manifest 身份、命名空间、Mod ID 或版本无效";
    const QString device = "v2 设备 stable ID、平台分类、Profile 或模型路径无效";
    const QString profile = "v2 设备 Profile Schema、分类、模型文件、模型缩放、脚印、碰撞或安全字段无效";
    const QString files = "v2 Manifest files[] 路径或 SHA-256 不一致";
    const QString manifestEntry = "mod.manifest.json";
    const QString profileEntry = "devices/device.device.json";

    // A harmless edit of the description, so that this row takes the same way of unpacking,
    // changing and packing as the others and shows that this alone breaks nothing.
    QTest::newRow("as built") << manifestEntry << "description" << QJsonValue("x") << "com.abcd." << "";
    // Given as JSON text to keep the spelling 2.0. The number equals 2 and is accepted, while the
    // text "2" in the next row is not.
    QTest::newRow("schema written 2.0") << manifestEntry << "schemaVersion" << json("2.0") << "" << "";
    QTest::newRow("schema as text") << manifestEntry << "schemaVersion" << QJsonValue("2") << "" << identity;
    QTest::newRow("two-field Mod ID") << manifestEntry << "modId" << QJsonValue("com.abcd") << "" << identity;
    QTest::newRow("Mod ID of another namespace") << manifestEntry << "modId" << QJsonValue("com.wxyz.lamp") << "" << identity;
    QTest::newRow("other prefix expected") << manifestEntry << "description" << QJsonValue("x") << "com.wxyz." << identity;
    QTest::newRow("creator id in capitals") << manifestEntry << "creatorId" << QJsonValue(CreatorId.toUpper()) << "" << identity;
    QTest::newRow("no devices") << manifestEntry << "devices" << QJsonValue(QJsonArray()) << ""
                                << "v2 Manifest devices 数量必须在 1–256 范围内";
    QTest::newRow("stable ids equal ignoring case")
        << manifestEntry << "devices.1" << json(R"({"catalogStableId":"MOD:COM.ABCD.LAMP:DEVICE"})") << "" << device;
    // The manifest path must be exact: a leading blank is not trimmed, and in the row after it
    // backslashes are not turned into slashes.
    QTest::newRow("profile path with a leading blank") << manifestEntry << "devices.0.deviceProfileFile"
                                                       << QJsonValue(" devices/device.device.json") << "" << device;
    QTest::newRow("profile path with backslashes") << manifestEntry << "devices.0.deviceProfileFile"
                                                   << QJsonValue("devices\\device.device.json") << "" << device;
    QTest::newRow("category the catalogue lacks") << manifestEntry << "devices.0.categoryId" << QJsonValue("Disconnector")
                                                  << "" << device;
    QTest::newRow("old game version for custom mount points") << manifestEntry << "minimumGameVersion" << QJsonValue("1.1.28")
                                                              << "" << "自定义挂点设备模板要求最低游戏版本 1.1.29，请更新项目最低版本后发布";
    QTest::newRow("newer game version") << manifestEntry << "minimumGameVersion" << QJsonValue("1.2.0") << "" << "";
    QTest::newRow("icon outside icons") << manifestEntry << "devices.0.icon" << QJsonValue("models/device.glb") << ""
                                        << "v2 图标路径无效";
    // The path itself is allowed, but no such entry is in the archive. This is reported with the
    // message about image size, not with one about a missing file.
    QTest::newRow("icon entry missing") << manifestEntry << "devices.0.icon" << QJsonValue("icons/other.png") << ""
                                        << "图片编码大小无效或超过 16 MiB";
    // An empty list is valid, and packageCheck makes use of it for rows that change the profile.
    QTest::newRow("files without records") << manifestEntry << "files" << QJsonValue(QJsonArray()) << "" << "";
    QTest::newRow("upper-case digest") << manifestEntry << "files.0.sha256" << QJsonValue(QString(64, 'A')) << "" << files;
    QTest::newRow("record for no entry") << manifestEntry << "files.0.path" << QJsonValue("devices/other.json") << "" << files;
    QTest::newRow("profile member outside the thirteen") << profileEntry << "extra" << QJsonValue(1) << "" << profile;
    QTest::newRow("footprint 0 wide") << profileEntry << "backpack.footprint.width" << QJsonValue(0) << "" << profile;
    QTest::newRow("footprint 1.5 deep") << profileEntry << "backpack.footprint.depth" << QJsonValue(1.5) << "" << profile;
    QTest::newRow("scale 100.5") << profileEntry << "model.scale" << QJsonValue(100.5) << "" << profile;
    QTest::newRow("component type member") << profileEntry << "simulationComponentType" << QJsonValue("x") << "" << profile;
    // The builder would scale this rotation to unit length, but the package check does not repair
    // anything and refuses it.
    QTest::newRow("non-unit rotation") << profileEntry << "sceneNodeOverrides.0.rotation" << json("[0,0,0,2]") << ""
                                       << "v2 sceneNodeOverrides[0].rotation 必须是单位四元数";
    QTest::newRow("ports against the template") << profileEntry << "ports.1.voltageKv" << QJsonValue(35) << ""
                                                << "挂点 out 的电压必须由设备模板统一决定，不能单独填写";
}

void TestSourcePackage::packageCheck()
{
    QFETCH(QString, entry);
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(QString, prefix);
    QFETCH(QString, message);
    QList<QPair<QByteArray, QByteArray>> contents = contentsOf(m_package);
    // The loop variable is a reference, so the entry is changed in place and keeps its position in
    // the archive.
    for (auto &[name, data] : contents) {
        if (name == entry.toUtf8())
            data = changedJson(data, path, value);
    }
    // Emptying the records takes the digest comparison out of the way, so the profile's own checks
    // decide the row. Index 0 is the manifest because the builder packs it first.
    if (entry != "mod.manifest.json") {
        // A changed profile would otherwise fail its digest first.
        QByteArray &manifest = contents[0].second;
        manifest = changedJson(manifest, "files", QJsonArray());
    }
    QTemporaryDir dir;
    const QString package = dir.filePath("package.kstfmodsrc");
    writeBytes(package, zipOf(contents));

    const CreatorPackageInspection result = ModCreatorService::inspectSourcePackage(package, prefix);
    QCOMPARE(result.error, message);
    QCOMPARE(result.valid, message.isEmpty());
    QCOMPARE(result.packagePath, package);
    // The Mod ID is reported as the manifest gives it even when the package is refused: the row
    // with com.wxyz.lamp fails, yet returns that id.
    QCOMPARE(result.modId, path == "modId" ? value.toString() : QStringLiteral("com.abcd.lamp"));
    if (result.valid) {
        QCOMPARE(result.sha256, sha256HexOfFile(package));
        QCOMPARE(result.bytes, QFileInfo(package).size());
    }
}

// Null bytes stand for the shared good package, while QByteArray("") is empty but not null and
// makes a file of 0 bytes. The two must not be mixed up when adding rows.
void TestSourcePackage::packageCheckOfFileAndArchive_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    const QString file = "请选择 1 B–128 MiB 的 .kstfmodsrc v2 源内容包";
    const QString zip = "v2 源内容包不是安全可读的 ZIP";
    const QString unsafe = "v2 源内容包包含目录、符号链接、不安全路径或可执行内容";
    const QString collision = "v2 源内容包包含重复或大小写碰撞路径";
    // Builds an archive of one entry. Most of these have no manifest, so getting the unsafe-path
    // message also shows that entry names are checked before the manifest is looked up.
    auto with = [](const QByteArray &name, const QByteArray &data = "x") {
        QList<QPair<QByteArray, QByteArray>> contents;
        contents.append({ name, data });
        return contents;
    };

    QTest::newRow("extension ZIP in capitals") << "package.ZIP" << QByteArray() << "";
    QTest::newRow("extension of a version-1 package") << "package.kstfmod" << QByteArray() << file;
    QTest::newRow("empty file") << "package.kstfmodsrc" << QByteArray("") << file;
    QTest::newRow("not a zip") << "package.kstfmodsrc" << QByteArray(64, 'z') << zip;
    // Too many entries are answered with the message for an unreadable archive, the same as for
    // bytes that are no ZIP at all.
    QTest::newRow("2049 entries") << "package.kstfmodsrc" << ZipFixtureBuilder().addManyFiles(2049).build() << zip;
    QTest::newRow("a directory entry") << "package.kstfmodsrc"
                                       << ZipFixtureBuilder().addFile("a.json", "{}").addDirectory("models/").build() << unsafe;
    QTest::newRow("a link entry") << "package.kstfmodsrc" << ZipFixtureBuilder().addSymlink("models/x.glb", "/etc/passwd").build()
                                  << unsafe;
    QTest::newRow("a dot segment") << "package.kstfmodsrc" << zipOf(with("./mod.manifest.json")) << unsafe;
    // Backslashes count as separators in entry names, so this climbs above the root as ../ would.
    // A later row shows the same rule for collisions: a\b.json and a/b.json are one path.
    QTest::newRow("dot-dot with backslashes") << "package.kstfmodsrc" << zipOf(with("a\\..\\..\\x.json")) << unsafe;
    QTest::newRow("script in capitals") << "package.kstfmodsrc" << zipOf(with("tools/run.JS")) << unsafe;
    QTest::newRow("page") << "package.kstfmodsrc" << zipOf(with("docs/index.Html")) << unsafe;
    QTest::newRow("names differing in case") << "package.kstfmodsrc"
                                             << ZipFixtureBuilder().addFile("a/B.json", "1").addFile("a/b.json", "2").build()
                                             << collision;
    QTest::newRow("backslash against slash") << "package.kstfmodsrc"
                                             << ZipFixtureBuilder().addFile("a\\b.json", "1").addFile("a/b.json", "2").build()
                                             << collision;
    // 512 MiB is 536870912 bytes and the entry claims one more, although its real content is a
    // single byte. The size written in the archive is enough for the refusal, before the expanded
    // data could be counted.
    QTest::newRow("declared sizes above 512 MiB")
        << "package.kstfmodsrc"
        << ZipFixtureBuilder().addFile("a.json", "1", ZipFixtureBuilder::Method::Deflated)
               .withCorruption(ZipFixtureBuilder::Corruption::DeclaredSize, 536870913u).build()
        << "v2 源内容包展开大小超过安全上限";
    QTest::newRow("manifest only inside a folder") << "package.kstfmodsrc" << zipOf(with("inner/mod.manifest.json", "{}"))
                                                   << "v2 源内容包缺少根目录 Manifest";
    QTest::newRow("manifest an array") << "package.kstfmodsrc" << zipOf(with("mod.manifest.json", "[]"))
                                       << "v2 Manifest 不是有效 JSON 对象";
}

void TestSourcePackage::packageCheckOfFileAndArchive()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString package = dir.filePath(name);
    // Testing for null and not for empty is what keeps the empty-file row from receiving a copy of
    // the good package.
    if (bytes.isNull())
        QVERIFY(QFile::copy(m_package, package));
    else
        writeBytes(package, bytes);
    const CreatorPackageInspection result = ModCreatorService::inspectSourcePackage(package, QString());
    QCOMPARE(result.error, message);
    QCOMPARE(result.valid, message.isEmpty());

    // A link to a valid package is refused as a file.
    QVERIFY(QFile::link(m_package, dir.filePath("link.kstfmodsrc")));
    QCOMPARE(ModCreatorService::inspectSourcePackage(dir.filePath("link.kstfmodsrc"), QString()).error,
             QStringLiteral("请选择 1 B–128 MiB 的 .kstfmodsrc v2 源内容包"));
}

// Paths are refused when a link lies anywhere on the way, and a held path is later compared with
// what its name then leads to. The builder needs the second part because files could be exchanged
// while it works.
void TestSourcePackage::heldPathsRefuseLinksAndNoticeSwaps()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("real/inner")));
    writeBytes(dir.filePath("real/inner/file.json"), "{}");
    QVERIFY(QFile::link(dir.filePath("real"), dir.filePath("alias")));

    HeldPathSet held;
    QVERIFY(held.holdDirectoryChain(dir.filePath("real/inner")));
    QVERIFY(held.holdDirectoryChain(dir.filePath("real/inner"))); // held folders succeed at once
    QVERIFY(held.holdFile(dir.filePath("real/inner/file.json")));
    // The alias leads to folders that are already held, and it is refused all the same: what
    // counts is the way taken and not where it ends.
    QVERIFY(!held.holdDirectoryChain(dir.filePath("alias/inner")));
    QVERIFY(!held.holdFile(dir.filePath("alias/inner/file.json")));
    // A folder cannot be held as a file, nor a file as a folder.
    QVERIFY(!held.holdFile(dir.filePath("real/inner")));
    QVERIFY(!held.holdDirectory(dir.filePath("real/inner/file.json")));
    // The refused calls above must leave the set as it was, with the earlier paths still held and
    // unchanged.
    QVERIFY(held.stillHeld());

    // A file replaced by another under the same name is noticed.
    writeBytes(dir.filePath("real/inner/other.json"), "{}");
    QVERIFY(QFile::remove(dir.filePath("real/inner/file.json")));
    QVERIFY(QFile::rename(dir.filePath("real/inner/other.json"), dir.filePath("real/inner/file.json")));
    QVERIFY(!held.stillHeld());
}

// Encoding and reading images needs no window system, so a core application is enough and the test
// runs without a display.
QTEST_GUILESS_MAIN(TestSourcePackage)
#include "tst_sourcepackage.moc"
