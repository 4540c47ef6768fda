// The device configuration save: what it writes into the device profile (and
// what it keeps), and each refusal with its message, after which the profile
// is byte for byte as before.

#include "importfixtures.h"

#include <cmath>
#include <limits>

using namespace ImportFixtures;

namespace {

// Saves device configurations into freshly imported workspaces and compares the device profile on
// disk with what was submitted. importedWorkspace makes a project with a model and goodInput a
// valid input for it; a test then changes the input, the profile or the model before it calls
// saveDeviceConfiguration. Accepted saves are checked through the result or the JSON read back,
// while refused ones must give the exact message and leave the profile's bytes alone. The tests
// share one temporary folder and a counter that keeps their workspaces apart.
QVariantMap portMap(const QString &key, const QString &anchor, bool withEnabled = true)
{
    QVariantMap port = portEntry(key, anchor).toVariantMap();
    // A missing key is a different case from false: savedProfileHoldsEditorValues submits its
    // second port this way and expects the stored entry to say true.
    if (!withEnabled)
        port.remove("enabled");
    return port;
}

// The rotation has length 2. Divided by that length, (0, 0, 0, 2) becomes (0, 0, 0, 1), the value
// savedProfileHoldsEditorValues looks for in the profile.
QVariantMap overrideMap(const QString &anchor)
{
    return QVariantMap{ { "anchorPath", anchor }, { "displayName", "进线" }, { "translation", QVariantList{ 0, 0.5, 0 } },
                        { "rotation", QVariantList{ 0, 0, 0, 2 } }, { "scale", QVariantList{ 1, 1, 1 } } };
}

} // namespace

class TestDeviceConfiguration : public QObject
{
    Q_OBJECT

private:
    // Holds the workspaces and the source models; Qt deletes the folder with its contents when the
    // test object is destroyed.
    QTemporaryDir m_dir;
    // Raised only by importedWorkspace, so after that call it still gives the number of the newest
    // workspace.
    int m_counter = 0;

    // Raises the counter once and uses the number twice, so workspace com.abcd.d3 is imported from
    // model3.glb. The path is returned even if the import failed; the warning then explains why
    // the calling test fails later on.
    QString importedWorkspace()
    {
        const QString ws = makeWorkspace(m_dir, QStringLiteral("com.abcd.d%1").arg(++m_counter));
        const QString source = m_dir.filePath(QStringLiteral("model%1.glb").arg(m_counter));
        writeBytes(source, breakerModel());
        const CreatorAssetImportResult imported = ModCreatorService::importGlb(ws, source, {}, {});
        if (!imported.success)
            qWarning("import failed: %s", qPrintable(imported.message));
        return ws;
    }

    // The anchors are node paths of the imported model. Parameters and collision fields are left
    // at their defaults, so a test that depends on them has to set them itself.
    static DeviceConfigurationInput goodInput(const QString &ws)
    {
        DeviceConfigurationInput input;
        input.workspacePath = ws;
        input.footprintWidth = 3;
        input.footprintDepth = 2;
        input.modelScale = 2.5;
        input.ports = { portMap("in", "Breaker/TerminalIn"), portMap("out", "Breaker/TerminalOut", false) };
        input.sceneNodeOverrides = { overrideMap("Breaker/TerminalIn") };
        return input;
    }

private slots:
    // Qt Test runs this before the other slots and skips them if it fails, so they can rely on the
    // folder.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void savedProfileHoldsEditorValues()
    {
        const QString ws = importedWorkspace();
        const QString profilePath = QDir(ws).filePath("devices/device.device.json");
        // Read before the save, so that fields the input does not set are compared with what the
        // import really wrote and not with values repeated here.
        const QJsonObject before = readJson(profilePath);
        // The added "/./" names the same folder in an untidy way; the save must accept it and
        // report the cleaned path.
        const DeviceConfigurationSaveResult result = ModCreatorService::saveDeviceConfiguration(goodInput(ws + "/./"));
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(result.error.isEmpty());
        QCOMPARE(result.workspacePath, QDir::cleanPath(ws));

        const QJsonObject profile = readJson(profilePath);
        const QJsonObject backpack = profile.value("backpack").toObject();
        QCOMPARE(backpack.value("footprint").toObject(), (QJsonObject{ { "width", 3 }, { "depth", 2 } }));
        // The footprint is replaced inside the backpack object, so the category beside it must
        // survive. The same goes for the model's file beside its scale.
        QCOMPARE(backpack.value("categoryId"), before.value("backpack").toObject().value("categoryId"));
        QCOMPARE(profile.value("model").toObject().value("scale").toDouble(), 2.5);
        QCOMPARE(profile.value("model").toObject().value("file"), before.value("model").toObject().value("file"));
        const QJsonArray ports = profile.value("ports").toArray();
        QCOMPARE(ports.size(), 2);
        QCOMPARE(ports.at(1).toObject().value("enabled"), QJsonValue(true));
        QCOMPARE(ports.at(0).toObject().value("anchorPath").toString(), QStringLiteral("Breaker/TerminalIn"));
        // Rotations are stored normalised.
        QCOMPARE(profile.value("sceneNodeOverrides").toArray().at(0).toObject().value("rotation").toArray(),
                 (QJsonArray{ 0, 0, 0, 1 }));
        // An empty parameter list keeps the stored parameters.
        QCOMPARE(profile.value("simulation"), before.value("simulation"));
        QCOMPARE(profile.value("collision"), before.value("collision"));
        QCOMPARE(profile.value("templateVersion"), before.value("templateVersion"));
        QCOMPARE(profile.value("deviceKind"), before.value("deviceKind"));
    }

    // The rows rank three sources of the collision. A submitted configuration wins over the stored
    // one; with none submitted (an empty map) a stored selective collision is kept and the six
    // numbers are ignored; a stored box gives way to the numbers.
    void collisionChoice_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QVariantMap>("submitted");
        QTest::addColumn<QJsonObject>("expected");
        const QJsonObject box{ { "shape", "box" }, { "center", QJsonArray{ 0, 0, 0 } }, { "size", QJsonArray{ 1, 1, 1 } } };
        const QJsonObject selective{ { "shape", "selective" }, { "version", 1 }, { "meshNodes", QJsonArray{ "Breaker" } },
                                     { "portBoxes", QJsonArray() } };
        // Repeats the six numbers that collisionChoice puts into the input, so both places have to
        // change together.
        const QJsonObject fromNumbers{ { "shape", "box" }, { "center", QJsonArray{ 0.1, 0.2, 0.3 } },
                                       { "size", QJsonArray{ 1.5, 2.5, 3.5 } } };
        QTest::newRow("stored box replaced by the numbers") << box << QVariantMap() << fromNumbers;
        QTest::newRow("stored selective kept") << selective << QVariantMap() << selective;
        QTest::newRow("submitted configuration wins") << box << selective.toVariantMap() << selective;
    }
    void collisionChoice()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QVariantMap, submitted);
        QFETCH(QJsonObject, expected);
        const QString ws = importedWorkspace();
        const QString profilePath = QDir(ws).filePath("devices/device.device.json");
        QJsonObject profile = readJson(profilePath);
        // Put on disk before the save, because the service finds the stored collision in the
        // profile file and not in the input.
        profile.insert("collision", stored);
        QVERIFY(writeWorkspaceJsonFile(profilePath, profile));
        DeviceConfigurationInput input = goodInput(ws);
        // The six values all differ, so a swapped axis, or a center mixed up with a size, shows in
        // the comparison.
        input.collisionCenterX = 0.1;
        input.collisionCenterY = 0.2;
        input.collisionCenterZ = 0.3;
        input.collisionSizeX = 1.5;
        input.collisionSizeY = 2.5;
        input.collisionSizeZ = 3.5;
        input.collisionConfiguration = submitted;
        const DeviceConfigurationSaveResult result = ModCreatorService::saveDeviceConfiguration(input);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(readJson(profilePath).value("collision").toObject(), expected);
    }

    // Both ends of each range are allowed. The values just outside, 0 and 65 cells and scales
    // 0.0099 and 100.01, are among the refusals below.
    void boundaryValuesAccepted_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("scale");
        QTest::newRow("64 cells, scale 0.01") << 64 << 0.01;
        QTest::newRow("1 cell, scale 100") << 1 << 100.0;
    }
    void boundaryValuesAccepted()
    {
        QFETCH(int, width);
        QFETCH(double, scale);
        DeviceConfigurationInput input = goodInput(importedWorkspace());
        input.footprintWidth = width;
        // The row's width serves for the depth as well, so one row tests the limit on both sides.
        input.footprintDepth = width;
        input.modelScale = scale;
        const DeviceConfigurationSaveResult result = ModCreatorService::saveDeviceConfiguration(input);
        QVERIFY2(result.ok, qPrintable(result.error));
    }

    // The change column is a key for the chain of branches in refusalsKeepProfile. A key without a
    // branch there would leave the input valid, and the test would fail because the save succeeds.
    void refusalsKeepProfile_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a workspace") << "no project" << "Creator v2 工作区无效";
        QTest::newRow("footprint 0") << "width 0" << "背包脚印宽深必须在 1..64 范围内";
        QTest::newRow("footprint 65") << "depth 65" << "背包脚印宽深必须在 1..64 范围内";
        QTest::newRow("scale 0.0099") << "scale 0.0099" << "模型统一缩放必须在 0.01–100 范围内";
        QTest::newRow("scale 100.01") << "scale 100.01" << "模型统一缩放必须在 0.01–100 范围内";
        // NaN compares false with both limits, so asking only whether the scale is below 0.01 or
        // above 100 would let it through.
        QTest::newRow("scale NaN") << "scale nan" << "模型统一缩放必须在 0.01–100 范围内";
        QTest::newRow("scale infinite") << "scale inf" << "模型统一缩放必须在 0.01–100 范围内";
        QTest::newRow("17 ports without a profile") << "17 ports" << "单设备挂点不能超过 16 个";
        QTest::newRow("port as a string") << "string port" << "挂点必须为结构化对象";
        QTest::newRow("port as a list") << "list port" << "挂点必须为结构化对象";
        QTest::newRow("profile version 1") << "schema 1" << "设备 Profile 不是 v2";
        QTest::newRow("profile missing") << "no profile" << "设备 Profile 不是 v2";
        QTest::newRow("template id changed") << "template" << "设备模板标识、版本或官方仿真组件 ID 无效";
        QTest::newRow("component id changed") << "component" << "设备模板标识、版本或官方仿真组件 ID 无效";
        QTest::newRow("model path escapes") << "model path" << "设备 Profile 的 GLB 模型路径无效";
        QTest::newRow("model missing") << "no model" << "请先导入有效的 GLB 模型，再保存设备配置";
        QTest::newRow("model is a link") << "model link" << "请先导入有效的 GLB 模型，再保存设备配置";
        QTest::newRow("model over 64 MiB") << "huge model" << "无法读取 GLB，或文件超过 64 MiB";
        QTest::newRow("override on unknown node") << "override" << "v2 sceneNodeOverrides[0].anchorPath 不是默认 scene 可达的真实 GLB 节点路径";
        // The project would no longer open: it reads at most 512 KiB of it.
        QTest::newRow("profile over 512 KiB once saved") << "big profile"
                                                         << "设备配置超过 512 KiB，保存后无法再打开项目，已取消保存";
    }
    // The order matters: make the workspace, apply the one change, record the profile's bytes,
    // save, then compare message and bytes.
    void refusalsKeepProfile()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        const QString ws = importedWorkspace();
        const QDir root(ws);
        const QString profilePath = root.filePath("devices/device.device.json");
        DeviceConfigurationInput input = goodInput(ws);
        QJsonObject profile = readJson(profilePath);
        // Writes the whole profile held in memory, including keys inserted earlier. A failing
        // QVERIFY in here leaves only the lambda: the failure is recorded, but the test goes on.
        const auto patchProfile = [&](const QString &key, const QJsonValue &value) {
            profile.insert(key, value);
            QVERIFY(writeWorkspaceJsonFile(profilePath, profile));
        };
        if (change == "no project") {
            QFile::remove(root.filePath("creator.project.json"));
        } else if (change == "width 0") {
            input.footprintWidth = 0;
        } else if (change == "depth 65") {
            input.footprintDepth = 65;
        } else if (change == "scale 0.0099") {
            input.modelScale = 0.0099;
        } else if (change == "scale 100.01") {
            input.modelScale = 100.01;
        } else if (change == "scale nan") {
            input.modelScale = std::numeric_limits<double>::quiet_NaN();
        } else if (change == "scale inf") {
            input.modelScale = std::numeric_limits<double>::infinity();
        } else if (change == "17 ports") {
            // With the profile gone, a save that read it first would answer that it is not v2; the
            // expected message shows that the ports are counted before that.
            QFile::remove(profilePath);
            // Drops the two ports of goodInput, so that the loop gives exactly 17, one over the
            // limit.
            input.ports.clear();
            for (int i = 0; i < 17; ++i)
                input.ports.append(portMap("in", "Breaker/TerminalIn"));
        } else if (change == "string port") {
            input.ports.append(QStringLiteral("in"));
        } else if (change == "list port") {
            // The explicit QVariant keeps the list as a single entry. Given a bare QVariantList,
            // append would add its elements, and this would become the string case again.
            input.ports.append(QVariant(QVariantList{ "in" }));
        } else if (change == "schema 1") {
            patchProfile("schemaVersion", 1);
        } else if (change == "no profile") {
            QFile::remove(profilePath);
        } else if (change == "big profile") {
            // Just small enough to open now; the save adds more than 64 bytes.
            profile.insert("notes", QString());
            // Measured with notes still empty. In indented form each added n is one more byte, so
            // the padded profile comes to 524288 - 64 = 524224 bytes.
            const qint64 base = QJsonDocument(profile).toJson(QJsonDocument::Indented).size();
            patchProfile("notes", QString(int(512 * 1024 - 64 - base), 'n'));
            // The profile has to be within the limit before the save; otherwise the refusal could
            // come from reading the old file instead of from the size of the new one.
            QVERIFY(QFileInfo(profilePath).size() <= 512 * 1024);
        } else if (change == "template") {
            patchProfile("templateId", "arrester");
        } else if (change == "component") {
            patchProfile("simulationComponentId", "something-else");
        } else if (change == "model path") {
            QJsonObject model = profile.value("model").toObject();
            model.insert("file", "../outside.glb");
            patchProfile("model", model);
        } else if (change == "no model") {
            QFile::remove(root.filePath("models/device.glb"));
        } else if (change == "model link") {
            const QString outside = m_dir.filePath(QStringLiteral("outside%1.glb").arg(m_counter));
            // The model's bytes stay intact behind the link, so it is the link itself that gets
            // refused and not a broken model.
            QVERIFY(QFile::rename(root.filePath("models/device.glb"), outside));
            QVERIFY(QFile::link(outside, root.filePath("models/device.glb")));
        } else if (change == "huge model") {
            QFile file(root.filePath("models/device.glb"));
            // 64 MiB is 67108864 bytes, so this is one byte over. resize lengthens the imported
            // model without the test having to write that much data.
            QVERIFY(file.resize(67108865));
        } else if (change == "override") {
            // Breaker exists in the model but has no such child. The list now has this one entry,
            // hence index 0 in the message.
            input.sceneNodeOverrides = { overrideMap("Breaker/Missing") };
        }
        // Recorded after the change, since the change itself may rewrite or delete the profile.
        // The marker for a missing file also catches a save that creates one while refusing.
        const QByteArray before = QFileInfo::exists(profilePath) ? readAll(profilePath) : QByteArray("<absent>");
        const DeviceConfigurationSaveResult result = ModCreatorService::saveDeviceConfiguration(input);
        QVERIFY(!result.ok);
        QCOMPARE(result.error, message);
        // Compares bytes and not parsed JSON, so a rewrite with the same values but other spacing
        // would fail too.
        QCOMPARE(QFileInfo::exists(profilePath) ? readAll(profilePath) : QByteArray("<absent>"), before);
    }
};

QTEST_GUILESS_MAIN(TestDeviceConfiguration)
#include "tst_deviceconfiguration.moc"
